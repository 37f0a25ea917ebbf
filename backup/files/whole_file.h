// Reading a whole backup file into memory, with a size limit checked before any allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class WholeFileResult {
    Read,
    CannotOpen,  // missing, unreadable or not a regular file
    TooLarge,    // larger than the limit: nothing allocated
};

WholeFileResult ReadWholeFile(const std::string& path, std::size_t maxBytes,
                              std::vector<uint8_t>& bytes);
