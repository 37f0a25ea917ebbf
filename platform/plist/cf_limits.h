// Limits on every property list read, through the CoreFoundation stand-in or by the
// program's own readers. Property lists come from backups on disk and from devices, so
// their size, nesting and expansion are bounded before any work.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest property list parsed, in bytes. The biggest lists of a backup ("Manifest.plist"
// with its application table) stay well below this.
constexpr std::size_t kMaxPropertyListBytes = 64u << 20;

// Deepest nesting of arrays and dictionaries accepted. Backup property lists nest a few
// levels; the limit keeps the recursive conversion and release far from the stack's end.
constexpr int kMaxPropertyListDepth = 128;

// Most nodes a list may expand to when every shared object is counted at each place it is
// referenced (a key and its value count one each). A binary list shares objects, so a
// couple of kilobytes of arrays that each hold the next one twice stand for billions of
// nodes; anything that walks such a list as a tree would never end. Real lists stay far
// below: a Manifest.plist with hundreds of applications has some thousands of nodes.
constexpr std::uint64_t kMaxPropertyListNodes = 1u << 20;
