// Writes a compound file (Microsoft Compound File Binary format) whose root storage holds
// the given streams. Used by the language-file tool and by tests that build such files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CompoundStream {
    std::string name;                 // UTF-8 stream name
    std::vector<std::uint8_t> bytes;  // stream content, written as it stands
};

// True when the whole file was written; the file at pathUtf8 is replaced.
bool WriteCompoundFile(const std::string& pathUtf8, const std::vector<CompoundStream>& streams);
