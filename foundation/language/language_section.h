// The section stream of a language file: zero-terminated UTF-16LE entries "key=value",
// ended by an empty entry or by the end of the stream, stored scrambled
// (language_scramble.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A section stream must be shorter than this; the reader refuses longer ones.
inline constexpr std::size_t kLanguageSectionMaxBytes = 131072;

using LanguageEntry = std::pair<std::wstring, std::wstring>;  // key, value

// The scrambled stream of the entries in the given order, each "key=value" and a zero unit,
// followed by the empty entry that ends the run. Keys must hold no "=" and no text a zero
// character, or the entries read back differently.
std::vector<std::uint8_t> EncodeLanguageSection(const std::vector<LanguageEntry>& entries);

// The value of the first entry whose key equals key exactly, from a stream as stored
// (scrambled). Entries without "=" are skipped; an odd last byte is ignored.
std::optional<std::u16string> FindLanguageEntry(std::span<const std::uint8_t> stored,
                                                std::u16string_view key);
