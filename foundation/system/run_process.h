// Starting programs: waiting for one, or handing a file or address to the desktop.
//
// Programs are started from an argument vector and never through a shell, so nothing in a
// path, an address or an argument is interpreted. The Windows build's "runas" verb starts
// the program the same way, without elevation: the program never runs as root.
#pragma once

#include "platform/process/child_process.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Starts the application (a path) with the arguments, the caller's environment and folder.
SpawnResult StartProcess(const std::wstring& application, const std::vector<std::wstring>& arguments);

// Starts the application and waits, without a time limit, until it ends. Non-zero when the
// process started; 0 when it could not be started, and then nothing is waited for.
int RunProcessAndWait(const std::wstring& application, const std::vector<std::wstring>& arguments);

// Runs the program to its end and returns what it wrote to its standard output (at most
// maxBytes) when it exited with 0; nothing when it could not start or failed.
std::optional<std::string> ReadProcessOutput(const std::vector<std::string>& argv, std::size_t maxBytes);

// Opens a file, folder or address with the desktop's handler (xdg-open), without waiting.
// False when the opener could not be started, or for an empty target or one starting with
// "-", which the opener would read as an option.
bool ShellOpen(const std::wstring& target);
// Opens a folder the same way and waits a moment for the opener's answer: false when it could
// not be started, or ended with a failure (no file manager to hand the folder to); true when
// it succeeded or is still running then (a file manager it runs itself).
bool OpenFolderInDesktop(const std::wstring& folder);
