// The copy of the program's log that "Export log" leaves in a folder of the chosen one.
#pragma once

#include <string>

#include "export/files/export_output.h"

struct LogCopyResult {
    int error = 0;     // 0, or the errno of what failed (ELOOP: a link refused)
    std::string path;  // the copy, or what failed (the link, the folder)
};

// Copies the log into the folder folderName of the chosen folder (made when missing) as
// fileName. The chosen folder is taken as it stands; below it nothing is followed: a link at
// the folder's or the file's name is refused and left alone. The copy is staged in the folder
// and appears whole or not at all, replacing an earlier file of its name whole.
LogCopyResult CopyLogInto(const std::string& logPath, const std::string& chosen, const std::string& folderName,
                          const std::string& fileName, ExportOutput& output = ExportOutput::Files());
