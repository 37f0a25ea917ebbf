// Unicode transforms shared by the whole program.
//
// Text conventions of the project:
//  - wide text (user-visible text, paths, registry values) is std::wstring, UTF-32 here;
//  - 8-bit text is std::string and UTF-8 unless a function says otherwise;
//  - where a length limit counts characters the way the file formats and the UI count
//    them, count UTF-16 code units with Utf16Length;
//  - wide printf-style formats take wide arguments with "%ls" (glibc's "%s" is narrow).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Decodes UTF-8; every malformed or truncated sequence, overlong form, surrogate and
// value above U+10FFFF becomes U+FFFD. Never fails.
std::wstring Utf8ToWide(std::string_view utf8);

// Decodes the one character that starts at text[pos] (pos < size) exactly as Utf8ToWide
// does at that place: returns the bytes it takes (at least 1) and sets codePoint, U+FFFD
// for a malformed sequence. For readers that decode only where they need to.
std::size_t DecodeUtf8At(std::string_view text, std::size_t pos, char32_t& codePoint);

// Encodes wide text as UTF-8; surrogates and values above U+10FFFF become U+FFFD.
std::string WideToUtf8(std::wstring_view wide);

// Appends one code point as UTF-8; surrogates and values above U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

// Number of UTF-16 code units the text takes (2 for every character above U+FFFF).
std::size_t Utf16Length(std::wstring_view wide);

// True when the bytes are well-formed UTF-8 in the strict sense (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Cuts UTF-8 text to at most maxBytes bytes without splitting a character.
std::string_view TruncateUtf8(std::string_view utf8, std::size_t maxBytes);

