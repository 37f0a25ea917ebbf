// Limits on the property lists the CoreFoundation stand-in accepts. Property lists come from
// backups on disk and from devices, so their size and nesting are bounded before any work.
#pragma once

#include <cstddef>

// Largest property list parsed, in bytes. The biggest lists of a backup ("Manifest.plist"
// with its application table) stay well below this.
constexpr std::size_t kMaxPropertyListBytes = 64u << 20;

// Deepest nesting of arrays and dictionaries accepted. Backup property lists nest a few
// levels; the limit keeps the recursive conversion and release far from the stack's end.
constexpr int kMaxPropertyListDepth = 128;
