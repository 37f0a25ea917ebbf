// Texts of a device as the main window shows them.
#pragma once

#include <string>

// The model's display name of a ProductType ("Option.ini" [Product], compared exactly); the
// "Unknown" text of section "UI" when the table has none.
std::wstring ModelNameOf(const std::wstring& productType);

// The device's name as a notice names it, on its own in the text's direction: by its id when
// its name is not known.
std::wstring NoticeDeviceName(const std::wstring& uniqueDeviceId, const std::wstring& name);

// A path as a notice names it: left to right whole, also in a right-to-left text.
std::wstring IsolatedPath(const std::wstring& path);

// The device's name with its typographic double quotes made straight: each U+201C becomes
// '"', each U+201D '"' and a space.
std::wstring StraightenDeviceName(const std::wstring& name);
