// The temporary file a download writes: made for the user alone, never through a link, and
// either renamed whole over its target or removed.
#pragma once

#include <cstddef>
#include <string>

class DownloadTempFile {
public:
    DownloadTempFile() = default;
    ~DownloadTempFile() { Discard(); }
    DownloadTempFile(const DownloadTempFile&) = delete;
    DownloadTempFile& operator=(const DownloadTempFile&) = delete;

    // Removes whatever lies at the path (a stale file or a link, never what a link points
    // to) and creates the file exclusively with mode 0600; false when that fails.
    bool Create(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    // Writes the bytes; the count written, less than size after an error (a full disk, a
    // file-size limit).
    std::size_t Write(const char* data, std::size_t size);
    // Flushes, closes and renames the file over the target; false (the file removed) when
    // any step fails.
    bool CommitTo(const std::string& target);
    // Closes and removes the file, if one was made.
    void Discard();

private:
    int m_fd = -1;
    std::string m_path;
    std::size_t m_written = 0;
    std::size_t m_flushedUpTo = 0;
};

// Writes a small file whole through a temporary one: what a later reader finds is the old
// content or the new one, never a part.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);
