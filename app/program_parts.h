// The program's own parts behind the interfaces of the run function and the main window:
// the usage-report client, the update manager, the backup runner, the backup prompts and
// the driver jobs.
#pragma once

#include "app/app_parts.h"

// The parts the program runs with; the record store is left to its own folder.
AppParts ProgramParts();
// The main window's parts, made when the window is (after the start-up filled the report
// identity that the backup statistics carry).
MainFrameParts ProgramMainFrameParts();
