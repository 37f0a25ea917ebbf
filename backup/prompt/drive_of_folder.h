// The drive a folder lies on, as the backup prompts name it: Linux paths have no drive
// letter, so the drive is the mount point of the file system holding the folder.
#pragma once

#include <string>

// The mount point holding the folder, or its nearest existing parent; empty for an
// empty or relative path.
std::wstring DriveOfFolder(const std::wstring& folder);
