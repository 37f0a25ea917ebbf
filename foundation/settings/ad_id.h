// The advertising/channel id and the installed sibling products, both found in the registry.
#pragma once

#include <string>

// HKEY_CURRENT_USER key of the program's own values.
inline constexpr char kProductRegistryKey[] = "Software\\QoTessaly";

// The file name of an installer path ("\" or "/" separated) without folder and extension.
std::string InstallerBaseName(const std::string& installer);

// HKCU "adid" when present; else the part after the first "-" of the installer's file name
// (HKLM "InstallerName" without its extension), which is then stored as "adid"; else empty.
// "Setup-abc12.exe" gives "abc12".
std::wstring GetAdId();

// The installed executable of the desktop sibling (1) or the Android sibling (2), from the
// "Path" value of its HKLM key; empty when the value is missing, the file does not exist or
// which is anything else.
std::wstring GetSiblingProductPath(int which);
