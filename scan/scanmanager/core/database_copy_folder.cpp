/*
 * Makes one scan's scratch folder with mkdtemp and keeps an flock on the folder's own open
 * descriptor for as long as the object lives. Before making it, the constructor sweeps the
 * temporary folder for folders of the same name form that no scan holds locked, and deletes them.
 * An flock ends when its holder's descriptors close, so a killed scan's folder becomes removable
 * while a live scan's is skipped. The destructor deletes the tree, and lock_, as a member, closes
 * only after that.
 */
#include "scan/scanmanager/core/database_copy_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>

#include "foundation/text/files.h"
#include "platform/text/utf.h"

namespace {

constexpr std::string_view kPrefix = "tessaly-scan-";
constexpr std::size_t kUniquePart = 6;  // what mkdtemp puts in place of "XXXXXX"

bool IsCopyFolderName(std::string_view name)
{
    // mkdtemp names are the 13-character prefix plus exactly six letters or digits, such as
    // "tessaly-scan-a1B2c3" (19 characters). Any other name, even one with the prefix, is left
    // alone.
    if (name.size() != kPrefix.size() + kUniquePart || !name.starts_with(kPrefix)) return false;
    for (const char c : name.substr(kPrefix.size())) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) return false;
    }
    return true;
}

std::string TemporaryFolder()
{
    std::error_code error;
    const std::string folder = std::filesystem::temp_directory_path(error).string();
    // Empty on failure: the constructor then makes no folder and ok() stays false.
    return error ? std::string() : folder;
}

}  // namespace

void RemoveStaleCopyFolders(const std::string& temporaryFolder)
{
    DIR* listing = opendir(temporaryFolder.c_str());
    if (!listing) return;
    while (const dirent* entry = readdir(listing)) {
        if (!IsCopyFolderName(entry->d_name)) continue;
        // Opened without following a link and checked on what was opened.
        const UniqueFd folder(openat(dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        // Only a real directory owned by this effective user with exactly mode 0700, the mode
        // mkdtemp gives, counts. A folder of another user, or one with changed or extra mode bits,
        // is skipped.
        if (!folder || fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
            (info.st_mode & 07777) != S_IRWXU) {
            continue;
        }
        // The lock is non-blocking, so a held lock skips the folder. A lock taken here lasts
        // through the delete, because `folder` stays open until this iteration ends.
        if (flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a scan that runs
        DeleteDirectoryTree(Utf8ToWide(temporaryFolder + "/" + entry->d_name));
    }
    closedir(listing);
}

DatabaseCopyFolder::DatabaseCopyFolder()
{
    const std::string temporary = TemporaryFolder();
    if (temporary.empty()) return;
    RemoveStaleCopyFolders(temporary);
    // Another program's clean-up may take a folder between its making and its locking: it
    // is then gone (no links left) and a new one is made.
    for (int attempt = 0; attempt < 3 && path_.empty(); ++attempt) {
        std::string pattern = temporary + "/" + std::string(kPrefix) + "XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        // The lock sits on the same kind of descriptor that RemoveStaleCopyFolders tries to lock,
        // so another scan's sweep leaves this folder alone.
        lock_ = UniqueFd(open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (lock_ && flock(lock_.get(), LOCK_EX | LOCK_NB) == 0 && fstat(lock_.get(), &info) == 0 &&
            info.st_nlink > 0) {
            path_ = pattern;
            return;
        }
        // The descriptor is closed before rmdir. rmdir just fails when the folder is already gone.
        lock_.reset();
        rmdir(pattern.c_str());
    }
}

DatabaseCopyFolder::~DatabaseCopyFolder()
{
    // No folder was made, so there is nothing to remove.
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
