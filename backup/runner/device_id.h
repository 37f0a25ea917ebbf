// Device identifiers as they may become a program argument or a folder name.
#pragma once

#include <string_view>

// 24 to 40 characters, each a hexadecimal digit or "-", beginning and ending with a digit:
// the forms of UniqueDeviceID ("00008030-001A2B3C4D5E802E", 40 hexadecimal digits).
// Anything else could name another folder or read as an option.
bool IsValidUniqueDeviceId(std::wstring_view id);
