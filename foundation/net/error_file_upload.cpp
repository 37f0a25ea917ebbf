// The crash-file upload of the report client: a multipart form (RFC 7578) with the file as
// field "file", through libcurl's MIME support.
#include "foundation/net/report_client.h"

#include "foundation/net/reply_text.h"
#include "foundation/text/url_escape.h"
#include "platform/http/curl_handle.h"
#include "platform/text/utf.h"

#include <memory>
#include <string_view>

namespace {

// The reply the service gives for an accepted file.
constexpr std::string_view kAccepted = "1";
// Only the first block of the reply is looked at.
constexpr std::size_t kReplyBlock = 1023;

struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

std::size_t CollectFirstBlock(char* data, std::size_t size, std::size_t count, void* context)
{
    auto* reply = static_cast<std::string*>(context);
    const std::size_t total = size * count;
    if (total > kReplyBlock - reply->size()) return 0;  // longer than any accepted reply
    reply->append(data, total);
    return total;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

} // namespace

bool CReportClient::PostErrorFile(const std::wstring& path)
{
    const std::wstring url = L"https://" + identity.host + L"/errorfile.ashx?aid=" + std::to_wstring(identity.appId) +
                             L"&v=" + UrlEscape(Utf8ToWide(identity.version)) + L"&os=" +
                             UrlEscape(Utf8ToWide(identity.os));
    const std::string address = WideToUtf8(url);
    CurlHandle handle;
    if (!handle.ok()) return false;
    CURL* curl = handle.get();
    handle.Prepare(address, ProxyMode::System, {}, &m_stop);
    std::unique_ptr<curl_mime, MimeDeleter> form(curl_mime_init(curl));
    curl_mimepart* part = form ? curl_mime_addpart(form.get()) : nullptr;
    if (part == nullptr || curl_mime_name(part, "file") != CURLE_OK ||
        curl_mime_filedata(part, WideToUtf8(path).c_str()) != CURLE_OK) {
        LogRequestFailure("crash-file upload", address, "file not readable");
        return false;
    }
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form.get());
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectFirstBlock);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);

    std::string failure = handle.Perform();
    char* contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    if (failure.empty() && handle.ResponseCode() != 200) failure = "status " + std::to_string(handle.ResponseCode());
    else if (failure.empty() && (contentType == nullptr || !StartsWithNoCase(contentType, "text/"))) {
        failure = "reply is not text";
    } else if (failure.empty() && reply != kAccepted) {
        failure = "file not accepted";
    }
    if (!failure.empty()) {
        LogRequestFailure("crash-file upload", address, failure);
        return false;
    }
    return true;
}
