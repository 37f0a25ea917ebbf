/*
 * Opens the settings files by path, converting wide paths to UTF-8 for the INI reader. It reads
 * texts from any INI source as wide text cut to a limit counted in UTF-16 units.
 */
#include "foundation/settings/settings_files.h"

#include "foundation/settings/data_folders.h"
#include "foundation/settings/process_values.h"
#include "platform/text/utf.h"
#include "foundation/text/utf16.h"

IniFile OpenIniFile(const std::wstring& path) { return IniFile(WideToUtf8(path)); }

LayeredIniFile OemFile()
{
    const std::wstring userFolder = FindUserDataFolder();
    // With no per-user folder the overlay gets an empty path instead of JoinPath's "/" + name,
    // which would name a file in the root folder.
    const std::wstring overlay = userFolder.empty() ? std::wstring() : JoinPath(userFolder, kOemFileName);
    return LayeredIniFile(OpenIniFile(overlay), OpenIniFile(GetProgramFilePath(kOemFileName)));
}

IniFile OptionFile() { return OpenIniFile(GetProgramFilePath(kOptionFileName)); }

namespace {

std::wstring TruncateToUtf16Units(std::wstring text, std::size_t maxUnits)
{
    // Short text comes back as it is; longer text goes through UTF-16, so the limit counts UTF-16
    // units whatever the width of wchar_t. For example, a 300-unit value keeps 259.
    if (Utf16Length(text) <= maxUnits) return text;
    return Utf16ToWide(TruncateUtf16(WideToUtf16(text), maxUnits));
}

} // namespace

std::wstring ReadProfileText(const IniSource& file, std::string_view section, std::string_view key,
                             std::wstring_view def, std::size_t maxUnits)
{
    const std::optional<std::string> value = file.Find(section, key);
    // A missing key gives def, which is cut to the same limit; a key that is present but empty
    // gives empty text, not def.
    return TruncateToUtf16Units(value ? Utf8ToWide(*value) : std::wstring(def), maxUnits);
}
