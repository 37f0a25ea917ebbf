/*
 * Converts between language ids and LCIDs through one table scanned in order, and derives a start
 * id from the locale environment variables. A lookup by LCID finds the only row of that LCID; a
 * lookup by id takes the first row of the id. So several LCIDs read as one id, but only one of
 * them is written back.
 */
#include "foundation/settings/language_id.h"

#include <cstdlib>

namespace {

// One table row; an id may appear in several rows, an LCID in only one.
struct LcidPair {
    unsigned lcid;
    int languageId;
};

// Both directions in one table: the first row of an id is the LCID written for it.
constexpr LcidPair kLcids[] = {
    {1046, 860},  {2070, 860},  {1036, 863},  {9217, 864},  {1025, 864},  {2049, 864},  {3073, 864},
    {4097, 864},  {5121, 864},  {6145, 864},  {7169, 864},  {8193, 864},  {10241, 864}, {11265, 864},
    {12289, 864}, {13313, 864}, {14337, 864}, {15361, 864}, {16385, 864}, {1049, 866},  {1041, 932},
    {2052, 936},  {1028, 950},  {1057, 1057}, {1031, 1141}, {1034, 1145}, {1042, 1361},
};

constexpr unsigned kEnglishLcid = 1033;

// Compares case-insensitively, folding only ASCII A to Z, so "TW" and "tw" match; texts of
// different length never match, which keeps "jam" from counting as "ja".
bool EqualsAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        const char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

} // namespace

int LcidToLanguageId(unsigned lcid)
{
    for (const LcidPair& pair : kLcids) {
        if (pair.lcid == lcid) return pair.languageId;
    }
    return 0;
}

// For 864 the scan stops at 9217, its first row, before reaching 1025; an id with no row gives
// 1033.
unsigned LanguageIdToLcid(int languageId)
{
    for (const LcidPair& pair : kLcids) {
        if (pair.languageId == languageId) return pair.lcid;
    }
    return kEnglishLcid;
}

// Example: "zh_HK.Big5" is cut at '.' to "zh_HK", then split at '_' into "zh" and "HK", giving
// 950; a name without '_' has an empty territory, so "zh" alone gives 936.
int LanguageIdFromLocaleName(std::string_view locale)
{
    // language[_territory][.codeset][@modifier]
    const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    const auto underscore = name.find('_');
    const std::string_view language = name.substr(0, underscore);
    const std::string_view territory = underscore == std::string_view::npos ? std::string_view{} : name.substr(underscore + 1);
    if (EqualsAscii(language, "ja")) return 932;
    if (EqualsAscii(language, "zh")) {
        for (std::string_view traditional : {"TW", "HK", "MO"}) {
            if (EqualsAscii(territory, traditional)) return 950;
        }
        return 936;
    }
    return 0;
}

int LanguageIdFromLocale()
{
    // Only the first variable that is set and non-empty decides: LC_ALL set to "de_DE" gives 0
    // even when LANG names Japanese.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return LanguageIdFromLocaleName(value);
    }
    return 0;
}
