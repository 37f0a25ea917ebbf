// Whole-file reads and crash-safe whole-file replacement, with an exclusive lock that holds
// across threads and processes while a file is read, changed and written back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Largest settings file read; a bigger one is treated as unreadable (and is never rewritten).
constexpr std::size_t kMaxSettingsFileBytes = 4 * 1024 * 1024;

enum class FileReadStatus { Ok, Missing, Failed };

struct FileReadResult {
    FileReadStatus status = FileReadStatus::Failed;
    std::string bytes;
};

// Reads the whole file (at most maxBytes; a larger file is Failed).
FileReadResult ReadWholeFile(const std::string& path, std::size_t maxBytes);

// Writes the bytes to a temporary file beside the target, flushes it to disk and renames it
// over the target, so readers see the old or the new file, never a half-written one. A new
// file gets mode 0600; an existing one keeps its mode. False with errno telling why.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Exclusive lock on "<path>.lock" (flock), so that a read-modify-write of the file is never
// interleaved with another one, from this process or another. Locked() is false when the
// lock file could not be opened or locked.
class FileUpdateLock {
public:
    explicit FileUpdateLock(const std::string& path);
    ~FileUpdateLock();
    FileUpdateLock(const FileUpdateLock&) = delete;
    FileUpdateLock& operator=(const FileUpdateLock&) = delete;

    bool Locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
