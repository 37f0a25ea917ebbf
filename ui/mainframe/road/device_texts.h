// Texts of a device as the main window shows them.
#pragma once

#include <string>

#include "backup/runner/backup_questions.h"  // NoticeDeviceName

// The model's display name of a ProductType ("Option.ini" [Product], compared exactly); the
// "Unknown" text of section "UI" when the table has none.
std::wstring ModelNameOf(const std::wstring& productType);

// A path as a notice names it: left to right whole, also in a right-to-left text.
std::wstring IsolatedPath(const std::wstring& path);

// The device's name with its typographic double quotes made straight: each U+201C becomes
// '"', each U+201D '"' and a space.
std::wstring StraightenDeviceName(const std::wstring& name);
