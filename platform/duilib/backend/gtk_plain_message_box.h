// A plain message box of the desktop (no skin): what the program shows when its own skin
// cannot be loaded.
#pragma once

#include <string>

namespace DuiLib {

// Shows the text with an information icon and one button, and returns when it is closed.
// False without a display.
bool ShowPlainMessageBox(const std::wstring& text, const std::wstring& caption);

}  // namespace DuiLib
