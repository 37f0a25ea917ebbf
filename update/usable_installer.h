// The check of a downloaded installer before it runs, shared by the update manager and the
// new-version dialog.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/net/verified_download.h"

// The size limit of a downloaded installer (the program's own, the sibling products', the
// toolbox's tools, the decoder pack): a larger one is refused before it is written.
inline constexpr std::int64_t kMaxInstallerBytes = std::int64_t{512} * 1024 * 1024;

// True when the open file starts with "MZ": a Windows program, never started here.
bool IsWindowsProgram(int fd);

// The installer's descriptor when it verifies against its signature and is no Windows
// program ("MZ"); else a closed one.
FileDescriptor OpenUsableInstaller(const std::wstring& path);
