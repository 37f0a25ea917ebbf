// Opening a file of a backup: the file lies beneath the backup folder and no symbolic link
// may stand anywhere on its path below that folder (a payload, or a prefix folder such as
// "3d/", linked to a database elsewhere must not be read as the backup's). The backup
// folder itself may be reached through links.
//
// Where the kernel has openat2, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS resolves the whole
// path in one call; elsewhere the path is walked component by component with O_NOFOLLOW.
// Either way the file is then checked like every outside file (regular_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_result.h"
#include "platform/files/unique_fd.h"

// Opens `relative` (plain names joined by "/": no leading "/", no "." or "..", no empty
// name) beneath `folder` for reading. A link on the way is kLink; a name that would leave
// the folder is kOutside.
FileResult OpenFileBeneath(const std::string& folder, std::string_view relative, UniqueFd& fd);

// OpenFileBeneath, then ReadOpenFile.
FileResult ReadFileBeneath(const std::string& folder, std::string_view relative, std::size_t maxBytes,
                           std::vector<std::uint8_t>& bytes);

// The walk used where openat2 is missing, on an open folder, with the same checks. Exposed
// so that tests run both ways over the same cases.
FileResult OpenBeneathByComponents(int folderFd, std::string_view relative, UniqueFd& fd, const std::string& file);
