/*
 * Finds "%[Key]" markers in attribute values and replaces them. KeyLengthAt decides whether a
 * marker starts at a position, and both HasTextMarker and ResolveTextMarkers rely on it. The
 * look-up is held in a function-local static that SetTextLookup replaces.
 */
#include "platform/duilib/core/text_markers.h"

#include <cwctype>

namespace DuiLib {

namespace {

constexpr std::size_t kMaxKeyLength = 64;

TextLookup& Lookup()
{
    static TextLookup lookup;
    return lookup;
}

bool IsKeyCharacter(wchar_t c)
{
    // Only ASCII letters and digits count; non-ASCII characters never form part of a key.
    return (c < 0x80 && std::iswalnum(static_cast<wint_t>(c))) || c == L'_' || c == L'-' || c == L'.';
}

// The length of the key of a marker starting at pos ("%[" there), or 0 when none starts there.
std::size_t KeyLengthAt(const CDuiString& value, std::size_t pos)
{
    if (value.compare(pos, 2, L"%[") != 0) return 0;
    std::size_t end = pos + 2;
    while (end < value.size() && end - pos - 2 <= kMaxKeyLength && IsKeyCharacter(value[end])) ++end;
    std::size_t length = end - pos - 2;
    // For "%[ab]" at 0, end stops at 4, the length is 2 and value[4] is ']', so 2 is returned.
    // "%[ab" ends the string without ']', so 0 is returned.
    if (length == 0 || length > kMaxKeyLength || end >= value.size() || value[end] != L']') return 0;
    return length;
}

}  // namespace

void SetTextLookup(TextLookup lookup) { Lookup() = std::move(lookup); }

bool HasTextMarker(const CDuiString& value)
{
    for (std::size_t pos = value.find(L"%["); pos != CDuiString::npos; pos = value.find(L"%[", pos + 1))
        if (KeyLengthAt(value, pos) != 0) return true;
    return false;
}

CDuiString ResolveTextMarkers(const CDuiString& value)
{
    const TextLookup& lookup = Lookup();
    if (!lookup) return value;
    CDuiString result;
    std::size_t done = 0;
    for (std::size_t pos = value.find(L"%["); pos != CDuiString::npos; pos = value.find(L"%[", pos + 1)) {
        std::size_t length = KeyLengthAt(value, pos);
        if (length == 0) continue;
        result.append(value, done, pos - done);
        result += lookup(value.substr(pos + 2, length));
        // done moves past "%[", the key and "]"; setting pos to done - 1 makes the next search
        // start at done. For example, "A %[x] B" becomes "A " + lookup("x") + " B".
        done = pos + 2 + length + 1;
        pos = done - 1;
    }
    result.append(value, done, CDuiString::npos);
    return result;
}

}  // namespace DuiLib
