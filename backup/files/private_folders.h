// Folders that hold decrypted personal data: readable by the user only.
#pragma once

#include <string>

// Creates `path` and every missing parent with mode 0700. Existing parents must be folders;
// the last component must be a real folder (no link) of this user and is set to 0700.
// False when a component cannot be created or fails these checks.
bool CreatePrivateFolders(const std::string& path);
