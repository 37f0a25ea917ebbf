/*
 * Loads the facts taken at start-up into process-wide values: the locale language, the program
 * folder, the OS name, the option file's extension lists and key-value maps, the branding file's
 * backup record, the ad id and the program version. CAppOptions ties this loading to an object's
 * lifetime; its destructor empties only the two maps.
 */
#include "foundation/settings/app_options.h"

#include "foundation/settings/ad_id.h"
#include "foundation/settings/data_folders.h"
#include "foundation/settings/language_id.h"
#include "foundation/system/os_version.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/program_version.h"
#include "foundation/settings/settings_files.h"
#include "platform/text/utf.h"

namespace {

// The [Backup] "Info" read uses a 32766-character buffer.
constexpr std::size_t kBackupInfoUnits = 32765;

// Each key-value pair of the section is converted to wide text and kept in the order ReadSection
// returns them.
KeyValueList ReadKeyValues(const IniFile& file, const char* section)
{
    KeyValueList list;
    for (const auto& [key, value] : file.ReadSection(section)) list.emplace_back(Utf8ToWide(key), Utf8ToWide(value));
    return list;
}

// "*.<value>;" for every entry, in file order; keys are ignored.
std::wstring ReadExtensionList(const IniFile& file, const char* section)
{
    std::wstring list;
    // Values "jpg" and "png" give "*.jpg;*.png;"; an empty or missing section gives an empty
    // string.
    for (const auto& entry : file.ReadSection(section)) list += L"*." + Utf8ToWide(entry.second) + L";";
    return list;
}

} // namespace

void LoadOptions(const std::wstring& programFolder)
{
    LanguageId = LanguageIdFromLocale();
    ProgramFolder = programFolder.empty() ? FindExecutableFolder() : programFolder;
    OsVersionName = GetWindowsVersionString();

    const IniFile options = OptionFile();
    WxFilterMap = ReadKeyValues(options, "WxFilter");
    GraphicExtList = ReadExtensionList(options, "GraphicExt");
    VideoExtList = ReadExtensionList(options, "VideoExt");
    AudioExtList = ReadExtensionList(options, "AudioExt");
    OtherExtList = ReadExtensionList(options, "OtherExt");
    ProductModelMap = ReadKeyValues(options, "Product");

    // Loading the stored record lets AddBackupInfo's duplicate check see items reported in earlier
    // runs.
    BackupInfoList = ReadProfileText(OemFile(), "Backup", "Info", {}, kBackupInfoUnits);
    AdId = GetAdId();
    // Called to fill ProgramVersionNumber; the returned string is discarded.
    GetProgramVersion();
}

CAppOptions::CAppOptions(const std::wstring& programFolder) { LoadOptions(programFolder); }

CAppOptions::~CAppOptions()
{
    WxFilterMap.clear();
    ProductModelMap.clear();
}
