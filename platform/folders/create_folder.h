// Creating a folder together with every missing parent (the shell's SHCreateDirectoryEx).
#pragma once

#include <string>
#include <sys/types.h>

// Creates the folder and its missing parents, each with the mode (less the umask).
// 0 when the folder was created, EEXIST when the folder was there already, otherwise the
// errno of the step that failed: ENOTDIR when the path or a part of it is something other
// than a folder, EACCES, ENOENT for an empty path...
int CreateFolderPath(const std::string& path, mode_t mode = 0755);
