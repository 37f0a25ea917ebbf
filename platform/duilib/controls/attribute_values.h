// Parsers for the value forms of skin attributes: numbers, "l,t,r,b", "cx,cy", colours and
// flags. Skin text is outside input: malformed values give the documented fallback.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

// Leading decimal integer ("-12px" gives -12); fallback when there is none.
int ParseInt(std::wstring_view text, int fallback = 0);
// "l,t,r,b"; missing parts are 0.
RECT ParseRect(std::wstring_view text);
// "cx,cy"; missing parts are 0.
SIZE ParseSize(std::wstring_view text);
// "#AARRGGBB", "#RRGGBB" (opaque) or "0x..."; 0 when malformed.
std::uint32_t ParseColor(std::wstring_view text);
// "true" (any case) or a non-zero number.
bool ParseBool(std::wstring_view text);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

}  // namespace DuiLib
