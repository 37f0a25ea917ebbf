/*
 * Defines the process-wide values declared in process_values.h: LanguageId starts at 0 and every
 * string starts empty until start-up fills them.
 */
#include "foundation/process_values.h"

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
