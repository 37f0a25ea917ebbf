/*
 * Reads a file's bytes at an offset, looping over short reads.
 */
#include "scan/scanmanager/recovery/page_file.h"

#include <unistd.h>

#include <cerrno>

bool ReadAt(int fd, std::uint8_t* buffer, std::size_t size, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        // Interrupted calls are retried.
        if (got < 0 && errno == EINTR) continue;
        // End of file ends the read.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}
