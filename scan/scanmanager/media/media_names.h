// Names of media records: the export name (fileName) that the recovery writes under and
// whose extension decides its conversions (".heic", ".thm", ".aud"), kept unique within one
// data type and kind, and the day that titles a group of photos, videos or voice memos.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "scan/result_records.h"

// The text with its ASCII letters in lower case.
std::string AsciiLower(std::string_view text);

// The last component of a device path or database text ("/" separated).
std::string_view BaseName(std::string_view path);

// The extension a file of the kind is written with when its name gives none (".jpg", ".mov",
// ".m4a"); empty for other files, which no kind names.
std::string_view KindExtension(MediaKind kind);

// The export name of a file: the base name with its extension in lower case. Separators and
// control characters become "_", leading dots go (a file manager would hide the file), over-long
// names are cut between characters (the extension kept), a name that would be empty becomes
// "file", and a name without an extension gets its kind's.
std::string MediaFileName(std::string_view name, MediaKind kind);

// Hands out export names so that no two records of one type and kind share one (in any
// letter case): a taken "IMG_0001.jpg" becomes "IMG_0001 (2).jpg", then " (3)" and on.
class UniqueNames {
public:
    std::string Claim(const std::string& name);

private:
    std::unordered_set<std::string> taken_;  // lower-case
};

// "YYYY-MM-DD" of the time in local time; empty for no time (<= 0).
std::string DayTitle(std::int64_t unixTime);
