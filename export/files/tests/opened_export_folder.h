// The folder an export writes into, for tests: made when missing, then opened as the
// program opens the folder it makes in the picked one.
#pragma once

#include <filesystem>
#include <string>

#include "export/files/export_folder.h"

inline ExportFolder OpenedExportFolder(const std::string& path)
{
    std::filesystem::create_directories(path);
    return ExportFolder::Open(path);
}
