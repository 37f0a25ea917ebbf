// Process-wide values filled once by start-up on the UI thread, before any worker exists,
// and read everywhere without locks afterwards.
#pragma once

#include <string>

// UI language id, a code-page-style number (936, 950, 932...); anything unknown is English.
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
