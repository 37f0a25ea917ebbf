// Process-wide values filled once by start-up on the UI thread, before any worker exists,
// and read everywhere without locks afterwards.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Ordered key/value pairs in file order: duplicate keys are kept, and a lookup compares whole
// keys exactly (case-sensitive), the first match winning.
using KeyValueList = std::vector<std::pair<std::wstring, std::wstring>>;

// UI language id, a code-page-style number (936, 950, 932...); anything unknown is English.
// Written at start-up and by the language menu on the UI thread.
extern int LanguageId;
// Folder of the running executable, no trailing slash.
extern std::wstring ProgramFolder;
// The user's roaming application-data folder.
extern std::wstring AppDataFolder;
// The per-user data folder of the program (settings, log, remote settings).
extern std::wstring UserDataFolder;
// The per-user temporary work folder of the program.
extern std::wstring TempWorkFolder;
// Name of the operating system, shown in reports.
extern std::wstring OsVersionName;
// Extension lists from "Option.ini": "*.ext;" per value, in file order.
extern std::wstring GraphicExtList;
extern std::wstring VideoExtList;
extern std::wstring AudioExtList;
extern std::wstring OtherExtList;
// Product name shown in windows.
extern std::wstring ProductDisplayName;
// Advertising/channel id (GetAdId).
extern std::wstring AdId;
// The first three parts of the program version written one after the other and read as a
// number (1.8.8.3 gives 188).
extern int ProgramVersionNumber;
// "Option.ini" [WxFilter] and [Product] (device ProductType to model display name).
extern KeyValueList WxFilterMap;
extern KeyValueList ProductModelMap;
// "oem.ini" [Backup] "Info": the backup items already reported ("model&version&state_" each).
extern std::wstring BackupInfoList;
// HKEY_LOCAL_MACHINE key of the switches of questions the user asked not to see again.
extern const std::wstring MachineProductKey;
