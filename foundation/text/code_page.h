// Code pages by their Windows numbers, as the program's callers pass them, and the
// conversions between them and wide text.
//
// The "ANSI code page" (of the machine or of the calling thread) is UTF-8 here, like
// CP_UTF8; every other number converts through iconv under its name in kCodePageNames.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

constexpr unsigned CP_ACP = 0;         // the machine's ANSI code page
constexpr unsigned CP_THREAD_ACP = 3;  // the calling thread's ANSI code page
constexpr unsigned CP_UTF8 = 65001;

struct CodePageName {
    unsigned number;        // Windows code-page number
    const char* iconvName;  // the same character set in iconv
};

// Only stateless character sets: a conversion needs no shift state flushed at its end.
inline constexpr std::array kCodePageNames{
    CodePageName{437, "CP437"},     CodePageName{874, "CP874"},
    CodePageName{932, "CP932"},     CodePageName{936, "CP936"},
    CodePageName{949, "CP949"},     CodePageName{950, "CP950"},
    CodePageName{1250, "CP1250"},   CodePageName{1251, "CP1251"},
    CodePageName{1252, "CP1252"},   CodePageName{1253, "CP1253"},
    CodePageName{1254, "CP1254"},   CodePageName{1255, "CP1255"},
    CodePageName{1256, "CP1256"},   CodePageName{1257, "CP1257"},
    CodePageName{1258, "CP1258"},   CodePageName{54936, "GB18030"},
};

// True for the numbers that mean UTF-8 here (CP_ACP, CP_THREAD_ACP, CP_UTF8).
bool IsUtf8CodePage(unsigned codePage);

// Decodes bytes of the code page; malformed or truncated sequences become U+FFFD.
// Nothing when the code page is unknown or its converter cannot be opened.
std::optional<std::wstring> CodePageToWide(std::string_view bytes, unsigned codePage);

// Encodes wide text in the code page; characters it lacks become "?" (in the UTF-8 code
// pages surrogates and values above U+10FFFF become U+FFFD). Nothing when the code page
// is unknown or its converter cannot be opened.
std::optional<std::string> WideToCodePage(std::wstring_view wide, unsigned codePage);
