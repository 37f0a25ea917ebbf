// The program's folders: where it is installed, its per-user data folder and its private
// temporary work folder, and the paths of files in them.
#pragma once

#include <string>

// Name of the per-user data folder and of the temporary work folder.
inline constexpr wchar_t kProductFolderName[] = L"Kelvarn-Tessaly";

// Folder of the running executable, no trailing slash; empty when it cannot be found.
std::wstring FindExecutableFolder();

// The user's roaming application-data folder ($XDG_CONFIG_HOME, else ~/.config); empty
// when it cannot be had.
std::wstring FindAppDataFolder();

// The per-user data folder the settings live in (not created here); empty when there is no
// application-data folder.
std::wstring FindUserDataFolder();

// Fills AppDataFolder, UserDataFolder and TempWorkFolder and creates the last two (with any
// missing parents, readable by the user only). TempWorkFolder is in the user's runtime
// folder ($XDG_RUNTIME_DIR) or else cache folder, never a fixed name in a shared folder; it
// stays empty when it cannot be made a private folder of this user.
void InitDataFolders();

// folder + "/" + name.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
// A file of the program folder.
std::wstring GetProgramFilePath(const std::wstring& name);
// A file of the per-user data folder; empty while that folder is unknown, so that nothing is
// ever read from or written to the root folder instead.
std::wstring GetDataFilePath(const std::wstring& name);
