// Reading files of a backup for an export. The backup is outside input: a record's source
// must be a backup file name, and the file is opened only when it is a regular file with no
// link on the way down from the backup folder, so an export never copies data from outside
// the backup nor blocks on a pipe or device that stands in a backup's place.
//
// OpenBackupFile is the one place the exporters open backup files, through the shared opener
// of files beneath a folder.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/unique_fd.h"

// True for a record's source that names a backup file: 40 hexadecimal digits, or their
// first two, "/" and the 40 (the layout from iOS 10 on).
bool IsBackupSourceName(std::string_view name);

// Opens relativePath below backupFolder for reading: no step of the relative path may be a
// link, ".", ".." or empty, and the file must be a regular file. Opened without blocking
// and with O_NONBLOCK cleared again once it is known to be a regular file. An empty
// descriptor (errno set) on failure.
UniqueFd OpenBackupFile(const std::string& backupFolder, std::string_view relativePath);

// A path through which another reader (a converter that takes paths) opens the very file
// behind the descriptor, not whatever its name leads to by then.
std::string OpenFilePath(int fd);
