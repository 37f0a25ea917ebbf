/*
 * Accepts a device id only within the length range, with hexadecimal ends and an ASCII
 * hexadecimal-or-dash alphabet.
 */
#include "backup/runner/device_id.h"

#include <algorithm>

namespace {

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

}  // namespace

bool IsValidUniqueDeviceId(std::wstring_view id)
{
    // A leading or trailing "-" fails here, so the id cannot read as an option.
    if (id.size() < 24 || id.size() > 40 || !IsHexDigit(id.front()) || !IsHexDigit(id.back())) return false;
    return std::all_of(id.begin(), id.end(), [](wchar_t c) { return IsHexDigit(c) || c == L'-'; });
}
