// The user's settings ("Config.ini" in the per-user data folder, section [Setting]) and the
// program's ("Config.ini" in the program folder: [Setting] read, [Config] read and written
// through the per-user overlay). Loaded once at start-up; each setter writes through at once.
#pragma once

#include "platform/ini/ini_file.h"

#include <string>

class CAppSettings {
public:
    CAppSettings();

    // The user's [Setting] "LCID" sets LanguageId when non-zero. Runs before Load, so it
    // reads the per-user file directly.
    void LoadLanguage();
    // Sets both paths and reads every value but StandbyServer; sets the loaded flag.
    void Load();

    // Store the value (UseWxIdPath as value != 0) and write it to the user file; the
    // result is the write's.
    bool SetExportCsv(int value);
    bool SetHeic2Jpg(int value);
    bool SetSendAction(int value);
    bool SetEnableUseNewAPI(int value);
    bool SetUseWxIdPath(int value);
    // Stores and writes "StandbyServer"; switching the endpoints is the endpoint table's.
    void SetStandbyServer(int value);
    // Writes the LCID of the id as the user's [Setting] "LCID" and as "oem.ini" [LANG]
    // "LCID"; the caller sets LanguageId itself.
    void SetLanguage(int languageId);
    // Writes "%d" into the user file.
    bool WriteInt(const char* section, const char* key, int value) const;

    // Program [Config] "WxScanCompatible" (default 0): when set, writes it back as "0" and
    // returns true, so the switch works once.
    bool TakeWxScanCompatible() const;

    // The user's file and the program's [Config] under the user's overlay.
    IniFile UserFile() const;
    LayeredIniFile ProgramConfigFile() const;

    std::wstring userSettingsPath;     // "Config.ini" in UserDataFolder
    std::wstring programSettingsPath;  // "Config.ini" in ProgramFolder
    int sendAction = 1;       // the usage-report service is used
    int standbyServer = 0;    // never read from the file
    int enableUseNewAPI = 0;  // shown and edited by the settings dialog only
    int heic2Jpg = 0;         // convert HEIC photos to JPEG
    int exportCsv = 0;        // export tables as CSV (non-zero) or TXT
    int enableShadow = 1;     // drop shadow of frameless windows (program file)
    int showDlgBorder = 0;    // one-pixel dialog border (program file)
    bool useWxIdPath = false; // WeChat account folders named by the "AccountPath" format
    bool loaded = false;      // set by the constructor and again by Load
};

extern CAppSettings theSettings;

// Program [Config] "WxScan", the WeChat account chosen for the next scan (at most 259
// characters); with clear set, a non-empty value is emptied in the file after reading.
std::wstring GetWxScanAccount(bool clear);
void SetWxScanAccount(const std::wstring& account);
// Program [Config] "iTunes" (default 1).
bool GetITunesSetting();
