// Reading an open backup file in pieces, to its end.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads up to size bytes (fewer only at the end of the file); -1 on a read error.
long ReadFully(int fd, std::uint8_t* buffer, std::size_t size);
