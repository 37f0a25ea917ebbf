#include "foundation/net/download_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Written data is sent to the disk in steps of this size while the download goes on, so
// that the flush before the rename has little left to do and dirty pages stay few.
constexpr std::size_t kWritebackStep = 8 * 1024 * 1024;

// Makes a rename in the folder survive a crash.
void SyncFolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool DownloadTempFile::Create(const std::string& path)
{
    Discard();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    // O_EXCL with O_NOFOLLOW: a link planted at the name after the unlink makes this fail
    // instead of writing where it points.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) return false;
    m_path = path;
    m_written = m_flushedUpTo = 0;
    return true;
}

std::size_t DownloadTempFile::Write(const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(m_fd, data + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    m_written += done;
    if (m_written - m_flushedUpTo >= kWritebackStep) {
        // Starts the write-back of the last step without waiting for it.
        ::sync_file_range(m_fd, static_cast<off64_t>(m_flushedUpTo), static_cast<off64_t>(m_written - m_flushedUpTo),
                          SYNC_FILE_RANGE_WRITE);
        m_flushedUpTo = m_written;
    }
    return done;
}

bool DownloadTempFile::CommitTo(const std::string& target)
{
    if (m_fd < 0) return false;
    const bool flushed = ::fsync(m_fd) == 0;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!flushed || !closed || std::rename(m_path.c_str(), target.c_str()) != 0) {
        Discard();
        return false;
    }
    m_path.clear();
    SyncFolderOf(target);
    return true;
}

void DownloadTempFile::Discard()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_path.clear();
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    DownloadTempFile file;
    return file.Create(path + ".upd") && file.Write(bytes.data(), bytes.size()) == bytes.size() && file.CommitTo(path);
}
