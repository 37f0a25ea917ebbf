#include "platform/drives/mount_table.h"

#include <array>

namespace {

// Types whose source may still look like a device path but whose data is not on a local
// disk (or not on a disk at all).
constexpr std::array<std::string_view, 12> kNonLocalTypes = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "9p", "tmpfs", "overlay"};

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The kernel writes blank, tab, newline and backslash in a field as "\ooo".
std::string DecodeField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && IsOctalDigit(field[i + 1]) &&
            IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3])) {
            const int code = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            out.push_back(static_cast<char>(code));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// Splits off the next blank-separated field of the line.
std::string_view NextField(std::string_view& line)
{
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    const size_t end = line.find_first_of(" \t");
    std::string_view field = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return field;
}

}  // namespace

std::vector<MountEntry> ParseMountTable(std::string_view text)
{
    std::vector<MountEntry> entries;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);

        std::string_view device = NextField(line);
        std::string_view mountPoint = NextField(line);
        std::string_view fsType = NextField(line);
        if (fsType.empty())
            continue;
        entries.push_back({DecodeField(device), DecodeField(mountPoint), DecodeField(fsType)});
    }
    return entries;
}

bool IsLocalBlockFileSystem(const MountEntry& entry)
{
    if (entry.device.rfind("/dev/", 0) != 0 || entry.mountPoint.empty() || entry.mountPoint.front() != '/')
        return false;
    for (std::string_view nonLocal : kNonLocalTypes) {
        if (entry.fsType == nonLocal)
            return false;
    }
    return true;
}
