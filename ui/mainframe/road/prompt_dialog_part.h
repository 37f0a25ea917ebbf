// The backup prompts (CPromptDlg) as the window's modeless prompt part.
#pragma once

#include <memory>

#include "ui/mainframe/road/road_parts.h"

// A prompt dialog showing the page once it is opened; its destructor takes its window down.
std::unique_ptr<IPromptDialog> MakePromptDialogPart(HWND owner, int page);
