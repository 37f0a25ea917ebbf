/*
 * Opens files handed in from outside so that only a regular file is ever kept, then reads or
 * copies them within a byte limit. OpenRegularFile opens without blocking and without following a
 * final link, and KeepRegularFile checks the type on the open descriptor before turning blocking
 * reads back on. ReadOpenFile and ReadFileHead fill a caller's vector and cut it to what was
 * really read through KeepWhatWasRead. CopyOpenFile streams through a 1 MiB buffer into a new file
 * and removes that file again on any failure. Every outcome comes back as a FileResult whose
 * message names the file.
 */
#include "platform/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Buffer of a copy: large enough that a database copies in few calls.
constexpr std::size_t kCopyBufferBytes = 1u << 20;

// Names the kind of a refused file for the kNotRegular message; a mode that matches none of the
// tests gets the generic wording.
const char* FileTypeText(mode_t mode)
{
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a regular file";
}

// Reads until the buffer is full or the file ends; -1 with errno set on an error.
ssize_t ReadFull(int fd, std::uint8_t* buffer, std::size_t size)
{
    std::size_t done = 0;
    // An interrupted read is retried, and a read of 0 ends the loop early, so a 10-byte file read
    // into 16 bytes returns 10 rather than an error.
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool WriteFull(int fd, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        // A write that puts nothing also returns false, so the loop cannot keep going on a
        // descriptor that takes no bytes.
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// The bytes as far as the read (just done) got, or its error with the buffer emptied.
FileResult KeepWhatWasRead(ssize_t got, std::vector<std::uint8_t>& bytes, const std::string& file)
{
    if (got < 0) {
        // errno is taken before anything else runs, so the error reported is the read's own.
        const int error = errno;
        bytes.clear();
        return FileResultFromErrno(error, file);
    }
    // Shrinks the vector to the bytes actually read: 100 allocated for a file that shrank to 80
    // leaves 80.
    bytes.resize(static_cast<std::size_t>(got));
    return FileResult::Success();
}

}  // namespace

FileResult KeepRegularFile(UniqueFd& fd, const std::string& file)
{
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        // Each failure closes fd, so a caller never keeps a descriptor that failed the check;
        // errno is saved first because close may overwrite it.
        const int error = errno;
        fd.reset();
        return FileResultFromErrno(error, file);
    }
    // The type comes from the descriptor itself, so a name swapped for a FIFO or device after the
    // open cannot slip through.
    if (!S_ISREG(info.st_mode)) {
        fd.reset();
        return FileResult::Failure(FileError::kNotRegular,
                                   file + ": refused, " + FileTypeText(info.st_mode) + " and not a regular file");
    }
    // O_NONBLOCK was needed only for the open; clearing it makes later reads wait for data as
    // usual, and the other flags are kept by reading them first.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        fd.reset();
        return FileResultFromErrno(error, file);
    }
    return FileResult::Success();
}

FileResult OpenRegularFile(const std::string& path, UniqueFd& fd)
{
    // O_NONBLOCK lets a FIFO open at once so the type check can refuse it, and O_NOFOLLOW makes
    // open fail when the last part of the path is a symbolic link.
    fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return FileResultFromErrno(errno, path);
    return KeepRegularFile(fd, path);
}

FileResult ReadOpenFile(int fd, std::size_t maxBytes, std::vector<std::uint8_t>& bytes, const std::string& file)
{
    bytes.clear();
    struct stat info {};
    if (::fstat(fd, &info) != 0) return FileResultFromErrno(errno, file);
    // The size is checked before resize, so the allocation never exceeds maxBytes; a file that
    // grows after this fstat is read only up to this size.
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > maxBytes) {
        return FileResult::Failure(FileError::kTooLarge, file + ": " + std::to_string(size) +
                                                             " bytes, more than the limit of " +
                                                             std::to_string(maxBytes));
    }
    bytes.resize(static_cast<std::size_t>(size));
    // Reads start at offset 0, whatever was read through the descriptor before.
    if (::lseek(fd, 0, SEEK_SET) < 0) return FileResultFromErrno(errno, file);
    const ssize_t got = ReadFull(fd, bytes.data(), bytes.size());
    return KeepWhatWasRead(got, bytes, file);
}

FileResult ReadWholeFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    // fd closes when this function returns, on success as well as on failure.
    UniqueFd fd;
    if (FileResult opened = OpenRegularFile(path, fd); !opened.ok()) return opened;
    return ReadOpenFile(fd.get(), maxBytes, bytes, path);
}

FileResult ReadFileHead(int fd, std::size_t size, std::vector<std::uint8_t>& bytes, const std::string& file)
{
    // One pread at offset 0 leaves the descriptor's own file offset untouched, and whatever count
    // it returns becomes the vector's size.
    bytes.assign(size, 0);
    const ssize_t got = ::pread(fd, bytes.data(), size, 0);
    return KeepWhatWasRead(got, bytes, file);
}

FileResult CopyOpenFile(int source, const std::string& destination, std::uint64_t maxBytes, const std::string& file,
                        std::uint64_t head)
{
    struct stat info {};
    if (::fstat(source, &info) != 0) return FileResultFromErrno(errno, file);
    // The amount to copy is the smaller of the current size and head, so a head of 4096 on a 10 MB
    // file checks 4096 against maxBytes. The check runs before the destination is created, so
    // nothing is left behind when it fails.
    const std::uint64_t size = std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), head);
    if (size > maxBytes) {
        return FileResult::Failure(FileError::kTooLarge, file + ": " + std::to_string(size) +
                                                             " bytes, more than the limit of " +
                                                             std::to_string(maxBytes));
    }
    // O_TRUNC empties an existing destination and O_NOFOLLOW refuses one that is a symbolic link;
    // a new file gets mode 0600 less the umask.
    UniqueFd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                        S_IRUSR | S_IWUSR));
    if (!out) return WriteResultFromErrno(errno, destination);
    std::vector<std::uint8_t> buffer(kCopyBufferBytes);
    std::uint64_t copied = 0;
    FileResult result;
    if (::lseek(source, 0, SEEK_SET) < 0) result = FileResultFromErrno(errno, file);
    // The loop stops after head bytes or at the end of the file, whichever comes first.
    while (result.ok() && copied < head) {
        const ssize_t got = ReadFull(source, buffer.data(),
                                     static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), head - copied)));
        if (got < 0) {
            result = FileResultFromErrno(errno, file);
            break;
        }
        if (got == 0) break;
        copied += static_cast<std::uint64_t>(got);
        // Catches a file that grew after fstat: with maxBytes 100 and a file grown from 90 to 150,
        // the first read returns 150, copied becomes 150, and the copy fails as kTooLarge without
        // writing that chunk.
        if (copied > maxBytes) {
            result = FileResult::Failure(FileError::kTooLarge, file + ": grew past the limit while it was copied");
        } else if (!WriteFull(out.get(), buffer.data(), static_cast<std::size_t>(got))) {
            result = WriteResultFromErrno(errno, destination);
        }
    }
    // release hands the descriptor over, so it is closed exactly once, here, and a close error is
    // reported only when nothing failed before.
    if (::close(out.release()) != 0 && result.ok()) result = WriteResultFromErrno(errno, destination);
    // Any failure removes the partial or empty destination.
    if (!result.ok()) ::unlink(destination.c_str());
    return result;
}
