/*
 * Looks up localized texts. GetLanguageFile builds the path from ProgramFolder and the code of
 * LanguageId. ReadCompoundKeyValue reads one stream of that compound file and hands it to
 * FindLanguageEntry. LoadLangString combines the two with an empty default and a 260-unit buffer.
 */
#include "foundation/language/language_text.h"

#include "foundation/language/compound_file_reader.h"
#include "foundation/settings/language_code.h"
#include "foundation/language/language_section.h"
#include "foundation/settings/process_values.h"
#include "platform/text/utf.h"
#include "foundation/text/utf16.h"

#include <algorithm>

namespace {

constexpr std::size_t kLangStringChars = 260;

void CopyCut(std::u16string_view text, wchar_t* buffer, std::size_t size)
{
    // Keeps size - 1 units so the terminator always fits; size is at least 1 here because the
    // caller checks it.
    const std::wstring wide = Utf16ToWide(TruncateUtf16(text, size - 1));
    std::copy(wide.begin(), wide.end(), buffer);
    buffer[wide.size()] = L'\0';
}

}  // namespace

std::wstring GetLanguageFile()
{
    return ProgramFolder + L"/language/" + std::wstring(LanguageCode(LanguageId)) + L".dat";
}

bool ReadCompoundKeyValue(std::wstring_view section, std::wstring_view key,
                          std::wstring_view defaultText, wchar_t* buffer, std::size_t size,
                          const std::wstring& path)
{
    std::optional<std::u16string> value;
    // The stream must stay below the limit; a longer one is treated as damaged.
    const auto stream =
        ReadCompoundStream(WideToUtf8(path), WideToUtf8(section), kLanguageSectionMaxBytes - 1);
    // An empty stream is not searched and gives the default.
    if (stream && !stream->empty()) value = FindLanguageEntry(*stream, WideToUtf16(key));

    if (buffer != nullptr && size > 0)
        CopyCut(value ? *value : WideToUtf16(defaultText), buffer, size);
    return value.has_value();
}

std::wstring LoadLangString(std::wstring_view key, std::wstring_view section)
{
    wchar_t buffer[kLangStringChars] = {};
    ReadCompoundKeyValue(section, key, L"", buffer, kLangStringChars, GetLanguageFile());
    return buffer;
}
