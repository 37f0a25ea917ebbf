/*
 * Defines the process-wide values in their start state: LanguageId 0 (English), empty texts and
 * lists, and a version number of 0 until start-up fills them.
 */
#include "foundation/settings/process_values.h"

int LanguageId = 0;
std::wstring ProgramFolder;
std::wstring AppDataFolder;
std::wstring UserDataFolder;
std::wstring TempWorkFolder;
std::wstring OsVersionName;
std::wstring GraphicExtList;
std::wstring VideoExtList;
std::wstring AudioExtList;
std::wstring OtherExtList;
std::wstring ProductDisplayName;
std::wstring AdId;
int ProgramVersionNumber = 0;
KeyValueList WxFilterMap;
KeyValueList ProductModelMap;
std::wstring BackupInfoList;
// The only constant of the set; its backslashes separate the registry key names.
const std::wstring MachineProductKey = L"Software\\Microsoft\\KelvarnTessaly";
