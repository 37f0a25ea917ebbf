// The private folder (mode 0700, under the system's temporary folder) that holds the
// copies of one scan's databases; removed with everything in it when the scan ends. The
// scan holds a lock on it while it lives, so that a folder left by a scan that was killed
// is told from one in use: the next scan removes such stale folders first.
#pragma once

#include <string>

#include "platform/files/unique_fd.h"

class DatabaseCopyFolder {
public:
    // Removes stale copy folders of this user, then makes and locks a new one.
    DatabaseCopyFolder();
    ~DatabaseCopyFolder();
    DatabaseCopyFolder(const DatabaseCopyFolder&) = delete;
    DatabaseCopyFolder& operator=(const DatabaseCopyFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    // The path of a file in the folder.
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    UniqueFd lock_;  // the folder itself, locked while the scan runs
};

// Removes the folders in `temporaryFolder` that a scan of this program left: named
// "tessaly-scan-" and six letters or digits, a real folder (no link) of this user with
// mode 0700, and not locked by a running scan. Nothing else is touched.
void RemoveStaleCopyFolders(const std::string& temporaryFolder);
