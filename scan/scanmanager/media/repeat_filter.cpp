/*
 * Decides repeats for the filter by grouping files by size. A new file is compared only with
 * earlier files of the same size. The comparison first uses a SHA-1 digest, computed lazily and
 * cached in the file's Seen entry, then confirms a match byte by byte. IsRepeat drives both
 * helpers. A file that is not a repeat is appended to its size's list, so later files are compared
 * with it.
 */
#include "scan/scanmanager/media/repeat_filter.h"

#include <cstring>
#include <vector>

#include "foundation/hashes/sha1.h"
#include "scan/scanmanager/core/backup_file.h"
#include "scan/scanmanager/core/scan_backup.h"

namespace {
constexpr std::size_t kReadChunk = 256 * 1024;
}

bool RepeatFilter::IsRepeat(const std::string& backupFileName, std::uint64_t size)
{
    if (!enabled_) return false;
    // operator[] creates the size's list on first use, so the first file of a size is never read:
    // the list is empty and Digested is skipped.
    std::vector<Seen>& sameSize = bySize_[size];
    Seen candidate{backupFileName};
    if (!sameSize.empty() && Digested(candidate)) {
        for (Seen& earlier : sameSize) {
            if (Digested(earlier) && earlier.digest == candidate.digest && SameBytes(earlier.name, candidate.name)) {
                return true;
            }
        }
    }
    sameSize.push_back(std::move(candidate));
    return false;
}

bool RepeatFilter::Digested(Seen& file) const
{
    // The outcome is cached, so each file is opened at most once for its digest; a failed open or
    // read leaves readable false for every later call.
    if (file.digested) return file.readable;
    file.digested = true;
    UniqueFd fd;
    if (!backup_.OpenFile(file.name, fd).ok()) return false;
    Sha1Context context;
    Sha1Init(context);
    std::vector<std::uint8_t> chunk(kReadChunk);
    for (;;) {
        const long got = ReadFully(fd.get(), chunk.data(), chunk.size());
        if (got < 0) return false;
        Sha1Update(context, chunk.data(), static_cast<std::size_t>(got));
        // Only a chunk filled completely continues the loop, so the first short read, possibly of
        // 0 bytes, ends the digest.
        if (static_cast<std::size_t>(got) < chunk.size()) break;
    }
    Sha1Final(context, file.digest.data());
    file.readable = true;
    return true;
}

bool RepeatFilter::SameBytes(const std::string& first, const std::string& second) const
{
    UniqueFd a;
    UniqueFd b;
    if (!backup_.OpenFile(first, a).ok() || !backup_.OpenFile(second, b).ok()) return false;
    std::vector<std::uint8_t> left(kReadChunk), right(kReadChunk);
    for (;;) {
        const long gotLeft = ReadFully(a.get(), left.data(), left.size());
        const long gotRight = ReadFully(b.get(), right.data(), right.size());
        // Differing lengths at the same step mean differing contents; a read error also counts as
        // different, so the new file is kept rather than dropped.
        if (gotLeft < 0 || gotLeft != gotRight) return false;
        if (std::memcmp(left.data(), right.data(), static_cast<std::size_t>(gotLeft)) != 0) return false;
        // A matching chunk shorter than the buffer is the end of both files, since both reads
        // returned the same count.
        if (static_cast<std::size_t>(gotLeft) < left.size()) return true;
    }
}
