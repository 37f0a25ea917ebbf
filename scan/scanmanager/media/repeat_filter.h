// "FilterRepeat": a media file is delivered once per data type when an earlier file of the
// same size has the same content. Sizes decide first, so only files whose size repeats are
// read: each at most once for its digest, and equal digests are confirmed byte by byte, so
// two different files are never taken for one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class ScanBackup;

class RepeatFilter {
public:
    RepeatFilter(const ScanBackup& backup, bool enabled) : backup_(backup), enabled_(enabled) {}

    // True when the filter is on and an earlier file had the same size and content; any
    // other file is remembered. A file that cannot be read is never a repeat.
    bool IsRepeat(const std::string& backupFileName, std::uint64_t size);

private:
    using Digest = std::array<std::uint8_t, 20>;
    struct Seen {
        std::string name;
        bool digested = false;
        bool readable = false;
        Digest digest{};
    };

    bool Digested(Seen& file) const;
    bool SameBytes(const std::string& first, const std::string& second) const;

    const ScanBackup& backup_;
    const bool enabled_;
    std::unordered_map<std::uint64_t, std::vector<Seen>> bySize_;
};
