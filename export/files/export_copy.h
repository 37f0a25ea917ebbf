// Whole export files from an open source file or from bytes in memory, through the
// export-file layer: the target appears complete or not at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "export/files/export_output.h"

// Copies everything the open source file holds into a new file at targetPath, replacing
// one that is there. 0, or the errno of what failed (reading the source, making, writing,
// closing or renaming the file); the target is untouched then and nothing else is left.
int CopyIntoExportFile(int sourceFd, const std::string& targetPath, ExportOutput& output);
// The same for bytes in memory.
int WriteExportFile(std::span<const std::uint8_t> bytes, const std::string& targetPath, ExportOutput& output);
// Gives a written export file the modification time (seconds since 1970) its source has in
// the backup's manifest; 0 (no time) leaves it as it is. A link at the path is not followed.
// 0, or the errno of the change.
int SetExportFileTime(const std::string& path, std::uint32_t modified);
