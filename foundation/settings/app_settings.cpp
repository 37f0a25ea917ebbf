/*
 * Holds the user's and the program's settings in the global theSettings, read from two Config.ini
 * files and written back to the user's file one key at a time. Load builds both paths from
 * UserDataFolder and ProgramFolder, so those must be set first; before Load, both paths are empty.
 * [Config] goes through a LayeredIniFile with the user file over the program file. The tests show
 * that writes made this way leave the program file unchanged and that a user value overrides a
 * program default.
 */
#include "foundation/settings/app_settings.h"

#include "foundation/settings/data_folders.h"
#include "foundation/settings/language_id.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/settings_files.h"
#include "platform/text/utf.h"

CAppSettings theSettings;

namespace {
constexpr char kSetting[] = "Setting";
constexpr char kConfig[] = "Config";
} // namespace

CAppSettings::CAppSettings() : loaded(true) {}

IniFile CAppSettings::UserFile() const { return OpenIniFile(userSettingsPath); }

LayeredIniFile CAppSettings::ProgramConfigFile() const
{
    // The user file comes first, so its values take precedence over the program file's.
    return LayeredIniFile(OpenIniFile(userSettingsPath), OpenIniFile(programSettingsPath));
}

void CAppSettings::LoadLanguage()
{
    // Builds the path itself because userSettingsPath is not set before Load; a missing or zero
    // LCID leaves LanguageId as it was.
    const int lcid = OpenIniFile(GetDataFilePath(kConfigFileName)).GetInt(kSetting, "LCID", 0);
    if (lcid != 0) LanguageId = LcidToLanguageId(static_cast<unsigned>(lcid));
}

void CAppSettings::Load()
{
    userSettingsPath = GetDataFilePath(kConfigFileName);
    programSettingsPath = GetProgramFilePath(kConfigFileName);
    const IniFile user = UserFile();
    sendAction = user.GetInt(kSetting, "SendAction", 1);
    enableUseNewAPI = user.GetInt(kSetting, "EnableUseNewAPI", 0);
    exportCsv = user.GetInt(kSetting, "ExportCsv", 0);
    // Kept as a bool, so a stored 5 reads as true.
    useWxIdPath = user.GetInt(kSetting, "UseWxIdPath", 0) != 0;
    heic2Jpg = user.GetInt(kSetting, "Heic2Jpg", 0);
    // These two come only from the program file and have no setters.
    const IniFile program = OpenIniFile(programSettingsPath);
    enableShadow = program.GetInt(kSetting, "EnableShadow", 1);
    showDlgBorder = program.GetInt(kSetting, "ShowDlgBorder", 0);
    loaded = true;
}

bool CAppSettings::WriteInt(const char* section, const char* key, int value) const
{
    // Each write reopens the user file by path.
    return UserFile().WriteInt(section, key, value);
}

bool CAppSettings::SetExportCsv(int value)
{
    exportCsv = value;
    return WriteInt(kSetting, "ExportCsv", value);
}

bool CAppSettings::SetHeic2Jpg(int value)
{
    heic2Jpg = value;
    return WriteInt(kSetting, "Heic2Jpg", value);
}

bool CAppSettings::SetSendAction(int value)
{
    sendAction = value;
    return WriteInt(kSetting, "SendAction", value);
}

bool CAppSettings::SetEnableUseNewAPI(int value)
{
    enableUseNewAPI = value;
    return WriteInt(kSetting, "EnableUseNewAPI", value);
}

bool CAppSettings::SetUseWxIdPath(int value)
{
    // The member holds the bool, but the raw value is written, so 5 is stored as 5.
    useWxIdPath = value != 0;
    return WriteInt(kSetting, "UseWxIdPath", value);
}

void CAppSettings::SetStandbyServer(int value)
{
    standbyServer = value;
    // The write's result is ignored, and Load never reads this key, so the value stays in memory
    // only until the next start.
    WriteInt(kSetting, "StandbyServer", value);
}

void CAppSettings::SetLanguage(int languageId)
{
    // 950 gives LCID 1028, and an unknown id such as 4242 gives 1033 (as the tests show);
    // LanguageId itself is left to the caller.
    const unsigned lcid = LanguageIdToLcid(languageId);
    WriteInt(kSetting, "LCID", static_cast<int>(lcid));
    SaveOemLanguage(static_cast<int>(lcid));
}

bool CAppSettings::TakeWxScanCompatible() const
{
    LayeredIniFile file = ProgramConfigFile();
    // Writing "0" through the overlay makes the next call return false, while the program file
    // keeps its "1".
    if (file.GetInt(kConfig, "WxScanCompatible", 0) == 0) return false;
    file.WriteString(kConfig, "WxScanCompatible", "0");
    return true;
}

std::wstring GetWxScanAccount(bool clear)
{
    LayeredIniFile file = theSettings.ProgramConfigFile();
    const std::wstring account = ReadProfileText(file, kConfig, "WxScan");
    // Only a non-empty value is cleared, so an empty account causes no write.
    if (!account.empty() && clear) file.WriteString(kConfig, "WxScan", "");
    return account;
}

void SetWxScanAccount(const std::wstring& account)
{
    theSettings.ProgramConfigFile().WriteString(kConfig, "WxScan", WideToUtf8(account));
}

// Defaults to 1 when the key is in neither file.
bool GetITunesSetting() { return theSettings.ProgramConfigFile().GetInt(kConfig, "iTunes", 1) != 0; }
