// A folder of an export moved out of the way while the export runs, as someone who can write
// beside it (in a shared folder, on a stick) would move it.
#pragma once

#include <fcntl.h>
#include <stdio.h>

#include <filesystem>
#include <string>
#include <system_error>

enum class Swap {
    kRenamedAway,
    kLinkInItsPlace,    // renamed away, a link to outside put at its name
    kFolderInItsPlace,  // renamed away, a new folder made at its name
    kExchanged,         // a new folder exchanged for it in one step (no moment without a folder there)
    kRemoved,           // with everything in it
};

// Moves the folder at path to away as the swap says; with kRemoved nothing is left at away.
inline void SwapFolder(const std::string& path, Swap swap, const std::string& away, const std::string& outside)
{
    namespace fs = std::filesystem;
    if (swap == Swap::kExchanged) {
        fs::create_directory(away);
        if (::renameat2(AT_FDCWD, away.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0)
            throw fs::filesystem_error("exchange", path, away, std::error_code(errno, std::generic_category()));
        return;
    }
    fs::rename(path, away);
    if (swap == Swap::kLinkInItsPlace) fs::create_directory_symlink(outside, path);
    if (swap == Swap::kFolderInItsPlace) fs::create_directory(path);
    if (swap == Swap::kRemoved) fs::remove_all(away);
}
