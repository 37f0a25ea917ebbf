#include "backup/engine/backup_status.h"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "foundation/diagnostics/log.h"

namespace {

constexpr size_t kMaxDescriptionChars = 259;
constexpr std::streamsize kMaxStatusBytes = 1 << 20;

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

// The number in text with all spaces removed; 0 when it is not a decimal number.
int64_t NumberWithoutSpaces(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c != ' ') digits.push_back(c);
    if (digits.empty()) return 0;
    char* end = nullptr;
    const long long value = std::strtoll(digits.c_str(), &end, 10);
    return *end == '\0' ? value : 0;
}

}  // namespace

bool IsSnapshotFinished(const std::string& root, const std::string& udid, const char* state)
{
    std::ifstream in(root + "/" + udid + "/Status.plist", std::ios::binary);
    std::string bytes;
    if (in) {
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (static_cast<std::streamsize>(bytes.size()) > kMaxStatusBytes) bytes.clear();
    }
    plist_t status = nullptr;
    if (bytes.size() > 8 && bytes.compare(0, 8, "bplist00") == 0)
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &status);
    else if (!bytes.empty())
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &status);
    const std::unique_ptr<void, PlistFree> owned(status);
    if (!status || plist_get_node_type(status) != PLIST_DICT) {
        WriteLogLineA("[Tessaly]: Could not read Status.plist!\n");
        return false;
    }
    plist_t snapshot = plist_dict_get_item(status, "SnapshotState");
    if (!snapshot || plist_get_node_type(snapshot) != PLIST_STRING) {
        WriteLogLineA("[Tessaly]: ERROR could not get SnapshotState key from Status.plist!\n");
        return false;
    }
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(snapshot, &length);
    return text && std::string(text, length) == state;
}

uint64_t ParseRequiredBackupSize(const char* description)
{
    if (!description) return 0;
    const std::string text(description, strnlen(description, kMaxDescriptionChars));
    const size_t open = text.find('(');
    if (open == std::string::npos) return 0;
    const size_t close = text.find(')', open + 1);
    if (close == std::string::npos) return 0;
    const std::string inside = text.substr(open + 1, close - open - 1);
    const size_t less = inside.find('<');
    if (less == std::string::npos) return 0;
    const std::string need = inside.substr(less + 1);
    const size_t plus = need.find('+');
    const int64_t bytes = plus == std::string::npos
                              ? NumberWithoutSpaces(need)
                              : NumberWithoutSpaces(need.substr(0, plus)) + NumberWithoutSpaces(need.substr(plus + 1));
    if (bytes <= 0) return 0;
    return (static_cast<uint64_t>(bytes) >> 20) + 1;
}
