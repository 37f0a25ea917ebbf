// Limits on the files read while listing local backups.
#pragma once

#include <cstddef>

// Largest "Manifest.plist" read. Real ones, application table included, stay far below;
// a bigger file is not read at all rather than loaded whole into memory.
constexpr std::size_t kMaxManifestPlistBytes = 64u << 20;

// Size of the buffer a property-list text is read through; longer texts read as empty.
constexpr std::size_t kPlistTextBufferBytes = 1024;
