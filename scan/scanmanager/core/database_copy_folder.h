// The private folder (mode 0700, under the system's temporary folder) that holds the
// copies of one scan's databases; removed with everything in it when the scan ends.
#pragma once

#include <string>

class DatabaseCopyFolder {
public:
    DatabaseCopyFolder();
    ~DatabaseCopyFolder();
    DatabaseCopyFolder(const DatabaseCopyFolder&) = delete;
    DatabaseCopyFolder& operator=(const DatabaseCopyFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    // The path of a file in the folder.
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
