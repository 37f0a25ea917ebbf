// Downloads of code and data that must come from the maker: each file comes with a detached
// signature (the address with ".sig" appended, see file_signature.h) made with the key
// whose public half is "server.ini" [Server] "DownloadSigningKey". A file is kept only when
// it verifies, and is verified again before it is used.
#pragma once

#include "foundation/net/url_downloader.h"

#include <atomic>
#include <cstdint>
#include <string>

// The signature's file beside a downloaded file: its path with this appended.
inline constexpr wchar_t kSignatureSuffix[] = L".sig";

// Downloads the signature and then the file (https only), hashing the file while it
// streams in; the file replaces the target and its signature is stored beside it only when
// the signature verifies. maxBytes is the size limit of what is fetched: a file announced
// longer is refused before anything is written. Callbacks and results as DownloadUrlToFile;
// a missing or bad signature and a plain-http address fail the same way, leaving the target
// untouched.
HRESULT DownloadVerifiedFile(const CUrlDownloader& downloader, const std::wstring& url, const std::wstring& target,
                             std::int64_t maxBytes, const std::atomic<bool>* stop = nullptr);

// An open descriptor of a file (closed when the object goes).
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Opens the downloaded file (never through a link) and checks the bytes of that very
// descriptor against its stored signature: the descriptor when they verify, else a closed
// one. Whatever is then read, loaded or run through it are the bytes that were checked.
FileDescriptor OpenVerifiedFile(const std::wstring& path);

// True when the file's bytes verify against its stored signature.
bool VerifyDownloadedFile(const std::wstring& path);

// Removes a downloaded file and its signature.
void DeleteDownloadedFile(const std::wstring& path);
