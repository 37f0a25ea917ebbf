// The program's dialogs behind the main window's dialog parts, and the welcome splash.
#pragma once

#include "ui/mainframe/road/road_parts.h"

MainFrameDialogs ProgramDialogs();
