// Telling UTF-8 from ANSI text and converting between 8-bit text, wide text and raw
// buffers. A raw buffer is a zero-terminated byte array from malloc that the caller frees
// with free (hold it in a MallocBuffer).
//
// Code pages are the Windows numbers of foundation/text/code_page.h; the ANSI code page is
// UTF-8. Byte counts of -1 mean "up to and including the terminator"; a result ends at the
// first zero unit it contains, as the text would when read as a C string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

struct FreeDeleter {
    void operator()(void* buffer) const { std::free(buffer); }
};
using MallocBuffer = std::unique_ptr<char, FreeDeleter>;

// True when the bytes follow the UTF-8 lead/continuation pattern and at least one byte is
// 0x80 or above; pure ASCII is false. Lenient on purpose: overlong forms, surrogates and
// the five- and six-byte forms (leads 0xF8-0xFD, and 0xFE/0xFF as four-continuation leads)
// are accepted.
bool IsUtf8Text(const void* bytes, std::uint64_t count);

// Copies `text` as UTF-8 into a new raw buffer held in *out: unchanged when IsUtf8Text
// accepts it, else converted from the ANSI code page. Returns the size including the
// terminator, or -1 (and *out stays null) when a conversion or an allocation fails.
std::ptrdiff_t AnsiOrUtf8ToUtf8(char** out, const char* text);

// UTF-8 bytes as wide text; malformed bytes become U+FFFD; one leading U+FEFF is dropped.
// Empty for a null pointer or a count of 0.
std::wstring Utf8ToCString(const char* bytes, std::ptrdiff_t count);

// The same for bytes of any code page; empty also for an unknown code page.
std::wstring MultiByteToCString(const char* bytes, std::ptrdiff_t count, unsigned codePage);

// Zero-terminated UTF-8 as wide text; a leading U+FEFF stays. Empty for null or "".
std::wstring Utf8ZToCString(const char* text);

// Zero-terminated wide text in the code page (characters it lacks become "?"); empty for
// null text, an unknown code page or a failed conversion.
std::string WideToMultiByteString(const wchar_t* text, unsigned codePage);

// Wide text as UTF-8 in a new raw buffer with its terminator; null when it cannot be
// allocated.
char* WideToUtf8Alloc(const std::wstring& text);
