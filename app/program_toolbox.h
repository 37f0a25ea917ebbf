// The toolbox panel the program hands its main window.
#pragma once

#include <memory>

#include "ui/mainframe/toolbox_panel.h"

std::unique_ptr<IToolboxPanel> MakeProgramToolbox();
