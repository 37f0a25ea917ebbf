// The program's entry (the Part's WinMain): the process's set-up in a fixed order, the run
// function and the tear-down.
//   crash report writer, SIGPIPE ignored -> display (none: one line on stderr, exit 1)
//   -> single instance (another runs: it comes to the front, exit 0) -> the foundation's
//   start-up with the endpoint table (settings, language, log "run.dat", report identity)
//   -> the crash report of an earlier run -> the UI scale -> CAppRun -> the queued usage
//   events -> exit with CAppRun's 0.
#pragma once

#include <string>

#include "app/app_parts.h"
#include "foundation/startup/foundation_hooks.h"

// What the foundation's start-up gets from the folders above it: the endpoint table and
// the machine code of the usage reports and the backup statistics.
FoundationHooks ProgramStartupHooks();

int RunProgram(const std::wstring& commandLine, AppParts parts);

// The steps after the foundation's start-up: the crash report of an earlier run and, after
// the run function, the queued usage events, both only while "SendAction" is on; the UI
// scale and the run function between them.
int RunStartedProgram(const std::wstring& commandLine, AppParts& parts);
