/*
 * Picks the root that receives decrypted backup copies. SystemDecryptDrives lists the mounted
 * drives' work roots, asks statvfs for their free blocks, and falls back to the profile or temp
 * folder. ChooseDecryptDrive first clears unheld copies everywhere, then picks the root with the
 * most free clusters.
 */
#include "backup/decrypt/decrypt_drive.h"

#include <sys/statvfs.h>

#include "backup/decrypt/decrypted_copy.h"
#include "platform/text/utf.h"
#include "platform/drives/logical_drives.h"
#include "platform/folders/known_folders.h"

namespace {

// Adds "/" only when it is missing, so "" becomes "/" and "/mnt/a/" stays as it is.
std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace

std::vector<std::string> SystemDecryptDrives::Roots() const
{
    std::vector<std::string> roots;
    for (const LogicalDrive& drive : ListLogicalDrives()) {
        const std::string root = DriveWorkRoot(drive);
        if (!root.empty())
            roots.push_back(WithSlash(root));
    }
    return roots;
}

std::optional<std::uint64_t> SystemDecryptDrives::FreeClusters(const std::string& root) const
{
    struct statvfs info {};
    if (statvfs(root.c_str(), &info) != 0)
        return std::nullopt;
    // f_bavail counts the blocks open to an unprivileged user, not bytes.
    return info.f_bavail;
}

std::string SystemDecryptDrives::FallbackRoot() const
{
    const std::string home = UserProfileFolder();
    return WithSlash(home.empty() ? TempFolder() : home);
}

void DeleteDecryptWorkFolders(const DecryptDrives& drives)
{
    std::vector<std::string> roots = drives.Roots();
    // The fallback root is cleaned too, since copies may have gone there when no drive answered.
    roots.push_back(drives.FallbackRoot());
    for (const std::string& root : roots) DeleteUnheldCopies(Utf8ToWide(root + kDecryptWorkFolderName));
}

std::wstring ChooseDecryptDrive(const DecryptDrives& drives)
{
    DeleteDecryptWorkFolders(drives);
    std::optional<std::string> best;
    std::uint64_t bestClusters = 0;
    for (const std::string& root : drives.Roots()) {
        const auto clusters = drives.FreeClusters(root);
        // A strict ">" keeps the earlier drive on a tie, so {5, 5} picks the first. A drive with 0
        // free still wins while best is unset, and a drive that cannot be asked is skipped.
        if (clusters && (!best || *clusters > bestClusters)) {
            best = root;
            bestClusters = *clusters;
        }
    }
    return Utf8ToWide(best ? *best : drives.FallbackRoot());
}
