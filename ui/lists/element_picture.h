// Pictures that list elements draw from files (avatars, pictures in chat bubbles), with
// what takes their place when there is no such file.
#pragma once

#include <string>

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {
class CPaintManagerUI;
}  // namespace DuiLib

// The picture file stretched into rc. Without a file at the path the fallback skin image is
// drawn (nothing when it is empty); a file that does not decode draws nothing. An empty
// path draws nothing at all.
void DrawElementPicture(DuiLib::HDC hDC, DuiLib::CPaintManagerUI* pm, const std::wstring& path, const DuiLib::RECT& rc,
                        const DuiLib::RECT& rcPaint, const std::wstring& fallback);
