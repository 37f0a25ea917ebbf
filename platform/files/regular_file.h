// The one opener for files from outside the program. Every reader of a backup file, and of
// any other file a user or a backup hands over, opens it here:
//   - O_NONBLOCK: opening a FIFO never waits for a writer (it opens at once and is refused);
//   - O_NOFOLLOW: a symbolic link in place of the file is refused, never followed;
//   - fstat on the descriptor: only a regular file is kept, checked on what was opened, not
//     on a name that may change in between; then reads block again as usual.
// Files inside a backup are opened through OpenFileBeneath (beneath_folder.h), which
// refuses links on every folder of the path as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/file_result.h"
#include "platform/files/unique_fd.h"

// Opens the file for reading as described above.
FileResult OpenRegularFile(const std::string& path, UniqueFd& fd);

// The check both openers end with: fd (opened with O_NONBLOCK) is kept only when it is a
// regular file, and is then switched to blocking reads; otherwise it is closed. `file`
// names it in the message.
FileResult KeepRegularFile(UniqueFd& fd, const std::string& file);

// Reads the whole open file; a file larger than maxBytes is kTooLarge before anything is
// allocated. A file that shrinks while it is read gives what it still held.
FileResult ReadOpenFile(int fd, std::size_t maxBytes, std::vector<std::uint8_t>& bytes, const std::string& file);

// OpenRegularFile, then ReadOpenFile.
FileResult ReadWholeFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes);

// Reads up to `size` bytes from the start of the open file (fewer when it is shorter).
FileResult ReadFileHead(int fd, std::size_t size, std::vector<std::uint8_t>& bytes, const std::string& file);

// Copies the open file (its first `head` bytes, when it is longer) into `destination`,
// created (or emptied) with mode 0600 and never through a link; more than maxBytes to copy
// is kTooLarge and nothing is written. On failure the destination is removed.
FileResult CopyOpenFile(int source, const std::string& destination, std::uint64_t maxBytes, const std::string& file,
                        std::uint64_t head = UINT64_MAX);
