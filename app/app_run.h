// The run function: the skin, the command-line switches, a downloaded update, the add-on,
// the start report, Apple's device libraries, then the main window and the program's one
// message loop, which SIGTERM, SIGINT and SIGHUP end as closing the window does, the bound on
// the end armed at once (end_signals.h). Every way out returns 0.
#pragma once

#include <string>

#include "app/app_parts.h"

// The icon resource of the program's windows.
inline constexpr unsigned kProgramIconResource = 205;

int CAppRun(const std::wstring& commandLine, AppParts& parts);
