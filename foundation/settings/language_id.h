// UI language ids (code-page-style numbers) and their mapping to and from Windows LCIDs as
// the settings files store them.
//
// Ids: 860 Portuguese, 863 French, 864 Arabic, 866 Russian, 932 Japanese, 936 Simplified
// Chinese, 950 Traditional Chinese, 1057 Indonesian, 1141 German, 1145 Spanish, 1361 Korean;
// every other value means English.
#pragma once

#include <string_view>

// The id of a non-zero LCID read from "oem.ini" or the user's "Config.ini"; 0 (English) for
// any LCID it does not know. Callers leave LanguageId alone for an LCID of 0.
int LcidToLanguageId(unsigned lcid);

// The LCID written for a chosen id; 1033 (English) for any id it does not know.
unsigned LanguageIdToLcid(int languageId);

// The start value of LanguageId, from the locale the way the C library picks the message
// language (LC_ALL, else LC_MESSAGES, else LANG): Japanese 932, Simplified Chinese 936,
// Traditional Chinese 950, anything else 0 (English). Only these three can come from the
// system; the other languages come from an LCID in a settings file.
int LanguageIdFromLocale();

// The same rule for one locale name such as "zh_TW.UTF-8".
int LanguageIdFromLocaleName(std::string_view locale);
