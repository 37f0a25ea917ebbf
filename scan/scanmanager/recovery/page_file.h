// Positioned reads of the database copies: the recovery reads pages where they lie, never
// the whole file at once.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads exactly size bytes at offset; false on an error or when the file ends first.
bool ReadAt(int fd, std::uint8_t* buffer, std::size_t size, std::uint64_t offset);
