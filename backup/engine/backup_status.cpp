/*
 * Decides from a device backup's "Status.plist" under root/udid whether a backup has finished, and
 * reads the megabytes a backup needs from a device's error text. IsBackupFinished compares a stamp
 * that ReadStatusStamp took before the backup with a fresh one. It then checks that no "Snapshot"
 * entry is left, and only after that asks IsSnapshotFinished for the state "finished".
 * ParseRequiredBackupSize takes the text after '<' inside the first bracket pair and turns it into
 * numbers with NumberWithoutSpaces.
 */
#include "backup/engine/backup_status.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/diagnostics/log.h"
#include "platform/files/regular_file.h"
#include "platform/plist/plist_lookup.h"
#include "platform/plist/property_list.h"

namespace {

// strnlen stops here, so a description without a terminator inside this span is cut to its first
// 259 characters.
constexpr size_t kMaxDescriptionChars = 259;
// "Status.plist" holds a handful of keys; anything near this is no status.
constexpr std::size_t kMaxStatusBytes = 1 << 20;

// The number in text with all spaces removed; 0 when it is not a decimal number.
int64_t NumberWithoutSpaces(const std::string& text)
{
    // Spaces are dropped so that grouped digits such as " 3 145 728 " read as 3145728.
    std::string digits;
    for (char c : text)
        if (c != ' ') digits.push_back(c);
    if (digits.empty()) return 0;
    char* end = nullptr;
    // The end check rejects any leftover character: "abc" and "12x" both give 0. A leading sign
    // does parse, and the caller drops values at or below zero.
    const long long value = std::strtoll(digits.c_str(), &end, 10);
    return *end == '\0' ? value : 0;
}

}  // namespace

bool IsSnapshotFinished(const std::string& root, const std::string& udid, const char* state)
{
    std::vector<std::uint8_t> bytes;
    // The read is capped at kMaxStatusBytes. A failure is logged with its own message, and the
    // dictionary check below logs again.
    const FileResult read = ReadWholeFile(root + "/" + udid + "/Status.plist", kMaxStatusBytes, bytes);
    if (!read.ok()) WriteLogLineA("[Tessaly]: %s", read.message.c_str());
    // A failed read leaves an empty CfRef, so the kind check below treats it like an unparsable
    // list.
    const CfRef status = read.ok() ? CfParsePropertyList(bytes) : CfRef();
    if (!AsKind<const CfDictionary>(status.Get(), CfKind::Dictionary)) {
        WriteLogLineA("[Tessaly]: Could not read Status.plist!\n");
        return false;
    }
    // An absent key ends here with false. A value of another kind, such as a bool, cannot equal
    // state and also gives false.
    const auto snapshot = CfStringValue(status.Get(), "SnapshotState");
    if (!snapshot) {
        WriteLogLineA("[Tessaly]: ERROR could not get SnapshotState key from Status.plist!\n");
        return false;
    }
    return *snapshot == state;
}

StatusStamp ReadStatusStamp(const std::string& root, const std::string& udid)
{
    StatusStamp stamp;
    struct stat status {};
    // lstat stamps a link itself rather than its target. A missing list leaves exists false and
    // every field zeroed.
    if (lstat((root + "/" + udid + "/Status.plist").c_str(), &status) != 0) return stamp;
    stamp.exists = true;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modified = status.st_mtim;
    stamp.changed = status.st_ctim;
    return stamp;
}

bool IsBackupFinished(const std::string& root, const std::string& udid, const StatusStamp& before)
{
    const StatusStamp after = ReadStatusStamp(root, udid);
    const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    // The list counts as unchanged only if all of inode, size, mtime and ctime match. A replaced
    // file differs by inode, and a rewrite differs by mtime or ctime even at the same size. If
    // before did not exist, any list now present counts as new.
    if (!after.exists || (before.exists && after.inode == before.inode && after.size == before.size &&
                          same(after.modified, before.modified) && same(after.changed, before.changed))) {
        WriteLogLineA("[Tessaly]: This backup wrote no Status.plist\n");
        return false;
    }
    struct stat snapshot {};
    // Any entry named "Snapshot" blocks completion, whether it is a folder or not.
    if (lstat((root + "/" + udid + "/Snapshot").c_str(), &snapshot) == 0) {
        WriteLogLineA("[Tessaly]: Files of the backup are still in its Snapshot folder\n");
        return false;
    }
    return IsSnapshotFinished(root, udid, "finished");
}

uint64_t ParseRequiredBackupSize(const char* description)
{
    if (!description) return 0;
    const std::string text(description, strnlen(description, kMaxDescriptionChars));
    const size_t open = text.find('(');
    if (open == std::string::npos) return 0;
    // The closing bracket is searched only after the opening one, so ")(" yields nothing.
    const size_t close = text.find(')', open + 1);
    if (close == std::string::npos) return 0;
    const std::string inside = text.substr(open + 1, close - open - 1);
    const size_t less = inside.find('<');
    if (less == std::string::npos) return 0;
    const std::string need = inside.substr(less + 1);
    const size_t plus = need.find('+');
    // Only the first '+' splits the text. Example: " 5000000 + 2000000" sums to 7000000. A second
    // part such as "1+2" fails the end check and adds 0.
    const int64_t bytes = plus == std::string::npos
                              ? NumberWithoutSpaces(need)
                              : NumberWithoutSpaces(need.substr(0, plus)) + NumberWithoutSpaces(need.substr(plus + 1));
    if (bytes <= 0) return 0;
    // Shifting by 20 floors to whole megabytes, and the +1 is added even on exact multiples. So
    // 7000000 gives 6+1=7, and 1048576 gives 1+1=2.
    return (static_cast<uint64_t>(bytes) >> 20) + 1;
}
