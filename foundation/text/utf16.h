// UTF-16 code units, the unit in which the language files store text and in which length
// limits of texts are counted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Wide text as UTF-16; characters above U+FFFF become surrogate pairs, lone surrogates and
// values above U+10FFFF become U+FFFD.
std::u16string WideToUtf16(std::wstring_view wide);

// UTF-16 as wide text; unpaired surrogates become U+FFFD.
std::wstring Utf16ToWide(std::u16string_view units);

// At most maxUnits units, never ending inside a surrogate pair.
std::u16string_view TruncateUtf16(std::u16string_view units, std::size_t maxUnits);
