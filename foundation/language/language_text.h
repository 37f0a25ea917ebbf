// Localized texts: every lookup opens the language file of the current UI language
// (LanguageId), reads one section stream and scans it. No cache, so a replaced file or a
// changed LanguageId takes effect at the next lookup; any thread may look texts up.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// ProgramFolder + "/language/" + the file of the current LanguageId ("en.dat" for any id
// without a language of its own).
std::wstring GetLanguageFile();

// Looks key up in the section stream of the language file at path. Found: buffer gets the
// value, else the default; either is cut to size - 1 UTF-16 units (never inside a surrogate
// pair) and zero-terminated. A null buffer or a size of 0 receives nothing. A missing or
// damaged file, a missing or oversized section and a missing key all give the default.
bool ReadCompoundKeyValue(std::wstring_view section, std::wstring_view key,
                          std::wstring_view defaultText, wchar_t* buffer, std::size_t size,
                          const std::wstring& path);

// The text of key in section ("UI" or "Message") of the current language, at most 259
// UTF-16 units; empty when the file, the section or the key is missing.
std::wstring LoadLangString(std::wstring_view key, std::wstring_view section);
