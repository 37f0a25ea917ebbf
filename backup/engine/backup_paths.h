// Paths that the device names during a backup, and the folder chores behind its requests.
// A device path is relative to the backup root and must lie in the device's own folder
// (root/udid): absolute paths, other first components, ".." components, NUL bytes and
// symbolic links anywhere on the way are refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// root + "/" + relative when the path stays inside root/udid (or is that folder), else
// false. Backslashes of the device's path count as separators.
bool JoinBackupPath(const std::string& root, const std::string& udid, std::string_view relative,
                    std::string& joined);

// Creates the folder and its missing parents (mode 0755); 0, or the system error number.
int MakeDirectoryWithParents(const std::string& path);

// Removes the folder and everything in it, never following symbolic links (a link is
// removed, not what it points to); 0, or the system error number.
int RemoveFolderTree(const std::string& path);

// Removes what is at path: a folder with its contents, or a file or link; 0 when nothing
// is left there, else the system error number.
int RemoveBackupItem(const std::string& path);

// Folders directly inside path.
int CountSubfolders(const std::string& path);

// Adds the sizes of all regular files below path to total; links are not followed.
void AddFolderSize(const std::string& path, uint64_t& total);
