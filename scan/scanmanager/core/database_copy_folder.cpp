#include "scan/scanmanager/core/database_copy_folder.h"

#include <stdlib.h>

#include <filesystem>

DatabaseCopyFolder::DatabaseCopyFolder()
{
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "tessaly-scan-XXXXXX").string();
    if (!error && mkdtemp(pattern.data())) path_ = pattern;
}

DatabaseCopyFolder::~DatabaseCopyFolder()
{
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
