// File sizes as text for lists and prompts: "512 Bytes", "1 Byte" (the language's "Byte"
// word in the count's form), "1.50KB", "1.50MB", "5.00GB".
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the size text into buffer, whose size is given in bytes; at most
// bufferBytes / sizeof(wchar_t) - 1 characters and a terminator (nothing when even the
// terminator does not fit). Up to 1024 bytes: the count followed directly by the "Byte"
// text of section "UI" in the count's form (count_text.h); above: two decimals of KB, MB
// (above 1 MiB) or GB (above 1 GiB), computed in single precision. Always returns 1.
int FormatFileSize(std::uint64_t size, wchar_t* buffer, std::size_t bufferBytes);
