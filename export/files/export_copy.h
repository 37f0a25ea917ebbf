// Whole export files from an open source file or from bytes in memory, through the
// export-file layer: the target appears complete or not at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "export/files/export_folder.h"
#include "export/files/export_output.h"

class IFileParser;

// Copies everything the open source file holds into a new file name in the folder, replacing
// a regular file that is there. 0, or the errno of what failed (reading the source, making,
// writing, closing or renaming the file; ELOOP for a link at the name); the target is
// untouched then and nothing else is left.
int CopyIntoExportFile(int sourceFd, const ExportFolder& folder, const std::string& name, ExportOutput& output);
// The same for bytes in memory.
int WriteExportFile(std::span<const std::uint8_t> bytes, const ExportFolder& folder, const std::string& name,
                    ExportOutput& output);
// Gives a written export file the modification time the backup's manifest records for the
// backup file it was copied or converted from. Nothing changes without a manifest (null) or
// a time in it for that file. A link at the name is not followed. 0, or the errno of the
// change; the file is whole either way.
int KeepManifestTime(IFileParser* manifest, std::string_view backupName, const ExportFolder& folder,
                     const std::string& name);
