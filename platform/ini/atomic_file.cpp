/*
 * Reads and replaces files whole, and locks them for update, directly on POSIX descriptors.
 * ReadWholeFile and ReplaceFileAtomically are separate steps, so a read-modify-write holds a
 * FileUpdateLock around both to keep another writer from slipping in between. Descriptors are held
 * by a local owner that closes them on every early return.
 */
#include "platform/ini/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class UniqueFd {
public:
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, std::string_view bytes)
{
    // write may take only part of the bytes, so the loop writes the rest until none are left; an
    // interrupted call is retried.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    // For example /a/b.ini gives /a, /b.ini gives / and b.ini gives the current folder.
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

FileReadResult ReadWholeFile(const std::string& path, std::size_t maxBytes)
{
    FileReadResult result;
    if (path.empty()) return result;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // Only a file that does not exist is Missing; every other failure below leaves the status
        // Failed.
        result.status = errno == ENOENT ? FileReadStatus::Missing : FileReadStatus::Failed;
        return result;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > maxBytes) {
        return result;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return result;
        }
        if (n == 0) break;
        // Checked again while reading, as the file can grow after fstat.
        if (result.bytes.size() + static_cast<std::size_t>(n) > maxBytes) return result;
        result.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    result.status = FileReadStatus::Ok;
    return result;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes)
{
    if (path.empty()) return false;
    std::string tempPath = path + ".XXXXXX";
    // The temporary file sits beside the target so the rename stays within one file system;
    // mkstemp makes a fresh name each time.
    UniqueFd fd(::mkstemp(tempPath.data()));
    if (fd.get() < 0) return false;
    struct stat st {};
    // Only the permission bits are copied, so an existing file keeps its mode after the swap.
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    const bool written = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    // close can report a failed write, so its result counts too.
    const bool closed = ::close(fd.release()) == 0;
    if (!written || !closed || ::rename(tempPath.c_str(), path.c_str()) != 0) {
        // errno is kept across unlink so the caller sees why the write or rename failed.
        const int error = errno;
        ::unlink(tempPath.c_str());
        errno = error;
        return false;
    }
    // Make the rename itself durable.
    UniqueFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    return true;
}

FileUpdateLock::FileUpdateLock(const std::string& path)
{
    if (path.empty()) return;
    // Every lock opens the lock file anew: flock locks belong to open file descriptions, so
    // this excludes other threads of this process as well as other processes.
    UniqueFd fd(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0) return;
    int rc;
    do {
        // Blocks until the lock is granted; an interrupted wait is retried.
        rc = ::flock(fd.get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) m_fd = fd.release();
}

FileUpdateLock::~FileUpdateLock()
{
    if (m_fd >= 0) ::close(m_fd);  // closing releases the flock
}
