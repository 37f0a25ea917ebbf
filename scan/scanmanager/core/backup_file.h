// Opening files of the backup for reading: regular files only, never through a link at the
// end of the path and never blocking on a special file planted in the backup folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backup/files/unique_fd.h"

// An open descriptor of the regular file; empty when it is missing, a link or no file.
UniqueFd OpenBackupFile(const std::string& path);

// The whole file; nullopt when it cannot be opened or holds more than maxBytes.
std::optional<std::vector<std::uint8_t>> ReadBackupFile(const std::string& path, std::size_t maxBytes);

// Reads up to size bytes (fewer only at the end of the file); -1 on a read error.
long ReadFully(int fd, std::uint8_t* buffer, std::size_t size);
