// The special folders of the user and of the installation, as UTF-8 paths without a
// trailing slash. Environment values that are empty or not absolute are ignored, as the
// XDG base-directory rules ask. A folder that cannot be determined (no home at all) is
// empty.
#pragma once

#include <string>

// The user's home ($HOME, else the password database): the USERPROFILE folder.
std::string UserProfileFolder();
// Roaming application data: $XDG_CONFIG_HOME, else ~/.config.
std::string RoamingAppDataFolder();
// Common program files: the install prefix the program was built for.
std::string CommonProgramFilesFolder();
// The temporary folder: $TMPDIR, else /tmp.
std::string TempFolder();
// The user's runtime or cache folder: $XDG_RUNTIME_DIR, else $XDG_CACHE_HOME, else ~/.cache.
std::string UserRuntimeFolder();
