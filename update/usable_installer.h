// The check of a downloaded installer before it runs, shared by the update manager and the
// new-version dialog.
#pragma once

#include <string>

#include "foundation/net/verified_download.h"

// True when the open file starts with "MZ": a Windows program, never started here.
bool IsWindowsProgram(int fd);

// The installer's descriptor when it verifies against its signature and is no Windows
// program ("MZ"); else a closed one.
FileDescriptor OpenUsableInstaller(const std::wstring& path);
