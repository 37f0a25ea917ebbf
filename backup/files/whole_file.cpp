/*
 * Reads a regular file whole into a byte vector. It opens the file, checks the file's type and
 * size through the same descriptor, sizes the vector once, then loops over read until the file is
 * done or ends early. The descriptor wrapper closes the file on every return.
 */
#include "backup/files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0) close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

WholeFileResult ReadWholeFile(const std::string& path, std::size_t maxBytes,
                              std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // fstat runs on the open descriptor rather than on the path, so the file checked is the file
    // read.
    if (file.Get() < 0 || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return WholeFileResult::CannotOpen;
    }
    if (static_cast<uint64_t>(info.st_size) > maxBytes) return WholeFileResult::TooLarge;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // read may return fewer bytes than asked for, so the loop keeps going from the offset
        // reached.
        const ssize_t got = read(file.Get(), bytes.data() + done, bytes.size() - done);
        if (got < 0) {
            bytes.clear();
            return WholeFileResult::CannotOpen;
        }
        if (got == 0) break;  // the file shrank while being read
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return WholeFileResult::Read;
}
