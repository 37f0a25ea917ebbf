/*
 * Signs off downloads against a configured public key. DownloadVerifiedFile checks for https and a
 * usable key, fetches the detached signature first and then streams the file through
 * DownloadUrlToFile. An onBytes hook feeds each block into a SHA-512 hash, and the accept hook
 * verifies the finished digest before the rename. The signature is stored beside the target
 * afterwards. OpenVerifiedFile hashes the very descriptor it returns, and FileDescriptor owns that
 * descriptor and closes it.
 */
#include "foundation/net/verified_download.h"

#include "foundation/net/download_file.h"
#include "foundation/net/file_signature.h"
#include "foundation/net/net_config.h"
#include "foundation/net/reply_text.h"
#include "platform/http/http_transfer.h"
#include "platform/http/url_parts.h"
#include "platform/text/utf.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>

namespace {

// Read from the configuration on every call; nullopt when the configured text does not parse as a
// key.
std::optional<Ed25519PublicKey> ConfiguredKey() { return ParsePublicKey(GetNetConfig().downloadSigningKey); }

std::optional<Ed25519Signature> FetchSignature(const std::string& url, const std::atomic<bool>* stop)
{
    HttpRequest request;
    request.url = url;
    request.agent = "MyDownLoad";
    request.stop = stop;
    std::string error;
    // The signature body is limited to kMaxSignatureFileBytes.
    const auto text = FetchHttpText(request, kMaxSignatureFileBytes, &error);
    if (!text) {
        LogRequestFailure("signature download", url, error);
        return std::nullopt;
    }
    auto signature = ParseSignatureFile(*text);
    if (!signature) LogRequestFailure("signature download", url, "not a signature file");
    return signature;
}

// Reads until end of file, an error, or more than kMaxSignatureFileBytes have been gathered. The
// buffer holds one byte over the limit, so an oversized file is seen as oversized.
std::string ReadSmallFile(int fd)
{
    std::string text;
    char block[kMaxSignatureFileBytes + 1];
    while (text.size() <= kMaxSignatureFileBytes) {
        const ssize_t count = ::read(fd, block, sizeof(block));
        if (count <= 0) break;
        text.append(block, static_cast<std::size_t>(count));
    }
    return text;
}

std::optional<Ed25519Signature> StoredSignature(const std::string& path)
{
    // O_NOFOLLOW makes a link at the ".sig" path fail to open, which counts as no stored
    // signature.
    FileDescriptor file(::open((path + WideToUtf8(kSignatureSuffix)).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.ok()) return std::nullopt;
    return ParseSignatureFile(ReadSmallFile(file.get()));
}

// The download's failure path when nothing was fetched: the 500 of a failed download.
HRESULT FailEarly(const CUrlDownloader& downloader)
{
    if (downloader.callback != nullptr) downloader.callback->OnHttpStatus(500, downloader.context);
    return E_FAIL;
}

} // namespace

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0) ::close(m_fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // The self-move guard keeps the descriptor from closing its own fd.
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

HRESULT DownloadVerifiedFile(const CUrlDownloader& downloader, const std::wstring& url, const std::wstring& target,
                             std::int64_t maxBytes, const std::atomic<bool>* stop)
{
    const std::string address = WideToUtf8(url);
    const auto parts = CrackUrl(address);
    // An unparseable address fails without a 500, like DownloadUrlToFile.
    if (!parts) return E_FAIL;
    if (!parts->IsHttps()) {
        LogRequestFailure("verified download", address, "not an https address");
        return FailEarly(downloader);
    }
    const auto key = ConfiguredKey();
    if (!key) {
        LogRequestFailure("verified download", address, "no usable signing key configured");
        return FailEarly(downloader);
    }
    // The signature comes before the file, so a missing one means no byte of the file is fetched
    // or written.
    const auto signature = FetchSignature(address + WideToUtf8(kSignatureSuffix), stop);
    if (!signature) return FailEarly(downloader);

    // Both lambdas capture the hash by reference; they live only in options, which ends with this
    // call.
    BackgroundSha512 hash;
    DownloadOptions options;
    options.maxLength = maxBytes;
    options.stop = stop;
    options.onBytes = [&hash](const char* data, std::size_t size) { hash.Update(data, size); };
    // Runs once all bytes are written. A false result makes DownloadUrlToFile discard the
    // temporary file and keep the old target.
    options.accept = [&] { return VerifyDigestSignature(hash.Final(), *signature, *key); };
    const HRESULT result = DownloadUrlToFile(downloader, url, target, CREATE_ALWAYS, options);
    if (result != S_OK) return result;

    const std::string targetPath = WideToUtf8(target);
    // By now the new file has replaced the target. If its signature cannot be written, the file
    // and any ".sig" are removed, so the target is gone rather than restored.
    if (!WriteFileAtomically(targetPath + WideToUtf8(kSignatureSuffix), EncodeSignatureFile(*signature))) {
        DeleteDownloadedFile(target);
        LogRequestFailure("verified download", address, "signature not stored");
        return E_FAIL;
    }
    return S_OK;
}

FileDescriptor OpenVerifiedFile(const std::wstring& path)
{
    const std::string file = WideToUtf8(path);
    // Opened first, so that the key, the signature and the hash all concern this one descriptor.
    FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const auto key = ConfiguredKey();
    const auto signature = StoredSignature(file);
    if (!descriptor.ok() || !key || !signature) return {};
    const auto digest = HashOpenFile(descriptor.get());
    if (!digest || !VerifyDigestSignature(*digest, *signature, *key)) return {};
    // Rewinds after hashing so the caller reads from the first byte.
    if (::lseek(descriptor.get(), 0, SEEK_SET) != 0) return {};
    return descriptor;
}

bool VerifyDownloadedFile(const std::wstring& path) { return OpenVerifiedFile(path).ok(); }

void DeleteDownloadedFile(const std::wstring& path)
{
    // Unlink results are ignored, so a missing file or signature is no error.
    const std::string file = WideToUtf8(path);
    ::unlink(file.c_str());
    ::unlink((file + WideToUtf8(kSignatureSuffix)).c_str());
}
