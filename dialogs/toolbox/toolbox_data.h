// What the toolbox reads from its downloaded package and from the toolbox service, as plain
// functions: the key-value texts of the package's user data, the names and addresses a
// package may give, the version page, and where the panel goes on the screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/duilib/core/ui_types.h"

// The value of the key in a user-data text "key=value;key=value": pieces cut at ";", empty
// ones dropped; the first piece that starts with the key and "=" (any case) wins, even when
// its value is empty; no such piece gives an empty text.
std::wstring GetUserDataValue(std::wstring_view text, std::wstring_view key);

// A name that stays inside the folder it is joined to: not empty, no "/" or "\", not "."
// or "..", no control character.
bool IsPlainFileName(std::wstring_view name);

// An address the desktop's browser may get: http or https (any case), with a host.
bool IsWebAddress(std::wstring_view address);

// The version a version page announces: its text without line feeds and tabs, when it
// begins with exactly "version=" (the rest); nothing otherwise.
std::optional<std::wstring> ParseToolboxVersionPage(std::wstring page);

// The panel's top-left corner for a panel of the size at the asked position: moved up or
// left so that it ends at the work area's bottom or right edge when it would pass it, and
// to 0 when it is not smaller than the work area. The left and top edges are not looked at.
DuiLib::POINT PlaceToolboxPanel(DuiLib::POINT asked, DuiLib::SIZE panel, const DuiLib::RECT& workArea);

// The installer's arguments, split like shell words (quotes and backslashes), never run
// through a shell; nothing when the text cannot be split.
std::optional<std::vector<std::string>> SplitInstallerArguments(const std::wstring& text);
