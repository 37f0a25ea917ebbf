// Downloading a file to disk with progress reports.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
// The only creation mode callers use: a new file that replaces an existing one.
inline constexpr int CREATE_ALWAYS = 2;

// Told about a download's progress; the caller's context value comes last in every call.
// Implementers are dialogs and workers that outlive the download; the interface is never
// deleted through.
class IDownLoadCallBack {
public:
    // The HTTP status, and once more 500 when the download failed. Result ignored.
    virtual int OnHttpStatus(int status, int context) = 0;
    // Status 200 with a known length; objectPath is the address's path. Result ignored.
    virtual int OnDownLoadStart(const std::wstring& objectPath, int contentLength, int context) = 0;
    // After every block of at most 8192 bytes: failed is 1 when its write failed; done and
    // total count bytes. 1 stops the download (as failed, unless it was the last block).
    virtual int OnDownLoadProgress(int failed, int reserved, int done, int total, int context) = 0;
    // All bytes are in the temporary file. Result ignored.
    virtual int OnDownLoadFinish(int context) = 0;

protected:
    ~IDownLoadCallBack() = default;
};

struct CUrlDownloader {
    int context = 0;                         // handed back in every callback
    IDownLoadCallBack* callback = nullptr;   // null: no callbacks
};

// What callers beyond the plain download need.
struct DownloadOptions {
    // The size limit of what is fetched: a longer announced body is refused before anything
    // is written (a body is only taken with its length announced, and never past it).
    std::int64_t maxLength = INT32_MAX;
    // For addresses from outside input: connects only to public hosts, directly
    // (CurlHandle::RestrictToPublicHosts).
    bool publicHostsOnly = false;
    const std::atomic<bool>* stop = nullptr;
    // Sees every byte written, in order (hashing while streaming).
    std::function<void(const char* data, std::size_t size)> onBytes;
    // Asked once all bytes are written; false refuses the file like a failed download.
    std::function<bool()> accept;
};

// Downloads the address (http or https, its own port, the system proxy, agent "MyDownLoad")
// into target + ".upd" and renames that over the target once the whole announced length
// has arrived with status 200. The temporary file is made anew for the user alone (a stale
// one is removed first, a link there is never followed) and flushed before the rename. On
// any failure (status, no length, a cut-off, a stop, a full disk) it is removed, the
// callback hears 500, the target is untouched and E_FAIL is returned; an unusable address
// or a failed rename give E_FAIL without the 500. creationDisposition is CREATE_ALWAYS.
HRESULT DownloadUrlToFile(const CUrlDownloader& downloader, const std::wstring& url, const std::wstring& target,
                          int creationDisposition, const DownloadOptions& options = {});
