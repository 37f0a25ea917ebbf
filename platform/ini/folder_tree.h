// mkdir -p for the folders the settings files live in.
#pragma once

#include <string>

// Creates the folder and every missing parent; new folders get mode 0700 (private to the
// user). True when the folder exists afterwards (an existing one is left as it is).
bool CreateFolderTree(const std::string& path);
