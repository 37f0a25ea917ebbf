/*
 * Downloads one address into target + ".upd" and renames that file over the target only when the
 * whole announced body has arrived. DownloadUrlToFile parses the address, builds the request and
 * hands a DownloadSink to PerformHttp, which calls OnHead and then OnBody for each arriving block.
 * Complete then judges the transfer. On success the temporary file is committed; otherwise Abandon
 * discards it. The sink keeps only the first failure reason in m_failure, so the log names the
 * earliest cause.
 */
#include "foundation/net/url_downloader.h"

#include "foundation/net/download_file.h"
#include "foundation/net/reply_text.h"
#include "platform/http/http_transfer.h"
#include "platform/http/url_parts.h"
#include "platform/text/utf.h"

#include <algorithm>

namespace {

// The size of one progress step: a 20000-byte block is reported as steps of 8192, 8192 and 3616.
constexpr std::size_t kBlockBytes = 8192;
constexpr char kAgent[] = "MyDownLoad";

// Streams the body into the temporary file, block by block, with the callbacks.
class DownloadSink : public HttpSink {
public:
    // Holds references to the downloader and the options, so both must outlive the sink;
    // DownloadUrlToFile's parameters do.
    DownloadSink(const CUrlDownloader& downloader, const DownloadOptions& options, std::wstring objectPath,
                 std::string tempPath)
        : m_downloader(downloader), m_options(options), m_objectPath(std::move(objectPath)),
          m_tempPath(std::move(tempPath))
    {
    }

    // Any status, a 404 included, reaches OnHttpStatus before it is rejected. The limit is the
    // smaller of maxLength and INT32_MAX so that the length fits m_length: an announced 2147483648
    // is refused before OnDownLoadStart and before a file exists.
    bool OnHead(const HttpHead& head) override
    {
        Notify([&](IDownLoadCallBack& callback) { callback.OnHttpStatus(static_cast<int>(head.status), Context()); });
        if (head.status != 200) return Fail("status " + std::to_string(head.status));
        if (!head.contentLength) return Fail("no Content-Length");
        if (*head.contentLength > std::min<std::int64_t>(m_options.maxLength, INT32_MAX)) return Fail("Content-Length " + std::to_string(*head.contentLength) + " refused");
        m_length = static_cast<int>(*head.contentLength);
        Notify([&](IDownLoadCallBack& callback) { callback.OnDownLoadStart(m_objectPath, m_length, Context()); });
        if (!m_file.Create(m_tempPath)) return Fail("temporary file not created");
        return true;
    }

    // Each block as it arrived is written at once; the progress is then told in steps of at
    // most 8192 bytes, a step that was not written whole counting as failed.
    bool OnBody(const char* data, std::size_t size) override
    {
        // Bytes past the announced length are dropped: with m_length 20000 and m_written 16384, a
        // block of 8192 is cut to 3616.
        size = std::min(size, static_cast<std::size_t>(m_length - m_written));
        const std::size_t stored = m_file.Write(data, size);
        // onBytes sees a block only when all of it was stored, so a hash built from it covers
        // exactly the file's bytes.
        if (m_options.onBytes && stored == size) m_options.onBytes(data, size);
        for (std::size_t reported = 0; reported < size;) {
            const std::size_t step = std::min(kBlockBytes, size - reported);
            // A step counts only if it lies wholly inside the stored prefix. With 10000 of 16384
            // bytes stored, the first step of 8192 counts; the second is reported with failed 1
            // and then fails.
            const bool wrote = reported + step <= stored;
            if (wrote) m_written += static_cast<int>(step);
            int answer = 0;
            Notify([&](IDownLoadCallBack& callback) {
                answer = callback.OnDownLoadProgress(wrote ? 0 : 1, 0, m_written, m_length, Context());
            });
            if (!wrote) return Fail("write failed");
            // A stop after the last block changes nothing: the file is whole.
            if (answer == 1 && m_written < m_length) return Fail("stopped by the receiver");
            reported += step;
        }
        return true;
    }

    // The transfer ended: true when the file is whole and accepted.
    bool Complete(const HttpResult& result)
    {
        // A failure recorded in OnHead or OnBody wins over the transfer's own error.
        if (!m_failure.empty()) return false;
        if (!result.ok()) return Fail(result.error);
        // A closed file means OnHead never got as far as creating it. The length check catches a
        // cut-off body, e.g. 10000 of 20000.
        if (!m_file.IsOpen() || m_written != m_length) return Fail("body ended after " + std::to_string(m_written) + " of " + std::to_string(m_length) + " bytes");
        // Finish is heard before accept runs, so a refused file yields "finish" and then Abandon's
        // 500.
        Notify([&](IDownLoadCallBack& callback) { callback.OnDownLoadFinish(Context()); });
        if (m_options.accept && !m_options.accept()) return Fail("file refused");
        return true;
    }

    // After a failure: the temporary file goes, the callback hears 500.
    void Abandon()
    {
        m_file.Discard();
        Notify([&](IDownLoadCallBack& callback) { callback.OnHttpStatus(500, Context()); });
    }

    DownloadTempFile& File() { return m_file; }
    const std::string& Failure() const { return m_failure; }

private:
    template <class Call>
    void Notify(Call call)
    {
        // Without a callback, the progress answer stays 0 and the download is never stopped from
        // outside.
        if (m_downloader.callback != nullptr) call(*m_downloader.callback);
    }
    int Context() const { return m_downloader.context; }
    bool Fail(std::string reason)
    {
        if (m_failure.empty()) m_failure = std::move(reason);
        return false;
    }

    const CUrlDownloader& m_downloader;
    const DownloadOptions& m_options;
    std::wstring m_objectPath;
    std::string m_tempPath;
    DownloadTempFile m_file;
    int m_length = 0;
    int m_written = 0;
    std::string m_failure;
};

} // namespace

// The creation mode is ignored; the temporary file is always made anew.
HRESULT DownloadUrlToFile(const CUrlDownloader& downloader, const std::wstring& url, const std::wstring& target,
                          int /*creationDisposition: the file is always made anew*/, const DownloadOptions& options)
{
    const std::string address = WideToUtf8(url);
    const auto parts = CrackUrl(address);
    // An unusable address or an empty target returns before any callback, so no 500 is heard.
    if (!parts || target.empty()) return E_FAIL;
    const std::string targetPath = WideToUtf8(target);

    DownloadSink sink(downloader, options, Utf8ToWide(parts->path), targetPath + ".upd");
    HttpRequest request;
    request.url = address;
    request.agent = kAgent;
    request.stop = options.stop;
    request.publicHostsOnly = options.publicHostsOnly;
    const HttpResult result = PerformHttp(request, sink);
    // Complete must run even when PerformHttp failed, because it supplies the logged reason;
    // Abandon follows only a failure.
    if (!sink.Complete(result)) {
        LogRequestFailure("download", address, sink.Failure());
        sink.Abandon();
        return E_FAIL;
    }
    // A failed rename logs and returns without Abandon, so the callback hears no 500.
    if (!sink.File().CommitTo(targetPath)) {
        LogRequestFailure("download", address, "not renamed over the target");
        return E_FAIL;
    }
    return S_OK;
}
