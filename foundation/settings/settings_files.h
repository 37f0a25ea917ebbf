// The settings files and the wide-text reads the settings code makes of them.
//
// The program never runs as root, so the files of the program folder it writes ("oem.ini",
// and [Config] of the program's "Config.ini") are read through a per-user overlay: a file of
// the same name in the per-user data folder whose values win and which takes every write.
#pragma once

#include "platform/ini/ini_file.h"

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr wchar_t kConfigFileName[] = L"Config.ini";
inline constexpr wchar_t kOptionFileName[] = L"Option.ini";
inline constexpr wchar_t kOemFileName[] = L"oem.ini";

// Text reads into the original's 260-character buffers keep at most 259 UTF-16 units.
inline constexpr std::size_t kProfileTextUnits = 259;

IniFile OpenIniFile(const std::wstring& path);

// "oem.ini" of the per-user data folder over the program folder's. The overlay's place does
// not depend on InitDataFolders, because the branding language is read before it runs.
LayeredIniFile OemFile();

// "Option.ini" of the program folder (read only).
IniFile OptionFile();

// The value as wide text (default def), cut to maxUnits UTF-16 units without splitting a
// character, as a read into a fixed buffer would.
std::wstring ReadProfileText(const IniSource& file, std::string_view section, std::string_view key,
                             std::wstring_view def = {}, std::size_t maxUnits = kProfileTextUnits);
