// UTF-8 and UTF-16 conversions of the property-list objects (texts are kept as UTF-8).
#pragma once

#include <string>
#include <string_view>

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values
// above U+10FFFF).
bool CfIsWellFormedUtf8(std::string_view bytes);

// The text with every malformed sequence replaced by U+FFFD.
std::string CfRepairUtf8(std::string_view bytes);

// UTF-16 form of well-formed UTF-8.
std::u16string CfUtf8ToUtf16(std::string_view utf8);

// UTF-8 form of UTF-16; unpaired surrogates become U+FFFD.
std::string CfUtf16ToUtf8(std::u16string_view utf16);
