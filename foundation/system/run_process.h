// Starting programs: waiting for one, or handing a file or address to the desktop.
//
// Programs are started from an argument vector and never through a shell, so nothing in a
// path, an address or an argument is interpreted. The Windows build's "runas" verb starts
// the program the same way, without elevation: the program never runs as root.
#pragma once

#include "platform/process/child_process.h"
#include "platform/winmsg/window_message.h"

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
// Opens a folder or file the same way and follows the opener to its end without waiting for
// it: when the opener cannot be started, or ends with a failure at once or at any time later
// (no file manager or viewer to hand the target to; it may take seconds to find none),
// `failed` is posted to the window with the target as its payload (a std::wstring on the
// heap). Nothing is posted when it succeeds, however long it runs.
void OpenInDesktop(const std::wstring& target, HWND window, UINT failed);
