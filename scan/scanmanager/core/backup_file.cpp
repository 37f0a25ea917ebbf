/*
 * Reads an open descriptor until the buffer is full or the file ends, retrying reads interrupted
 * by a signal and returning -1 on other errors.
 */
#include "scan/scanmanager/core/backup_file.h"

#include <unistd.h>

#include <cerrno>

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
