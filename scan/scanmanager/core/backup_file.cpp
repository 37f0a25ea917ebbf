#include "scan/scanmanager/core/backup_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

UniqueFd OpenBackupFile(const std::string& path)
{
    UniqueFd file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat facts {};
    if (!file || fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) return UniqueFd();
    return file;
}

long ReadFully(int fd, std::uint8_t* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
}

std::optional<std::vector<std::uint8_t>> ReadBackupFile(const std::string& path, std::size_t maxBytes)
{
    const UniqueFd file = OpenBackupFile(path);
    struct stat facts {};
    if (!file || fstat(file.get(), &facts) != 0) return std::nullopt;
    if (static_cast<std::uint64_t>(facts.st_size) > maxBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(facts.st_size));
    const long got = ReadFully(file.get(), bytes.data(), bytes.size());
    if (got < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}
