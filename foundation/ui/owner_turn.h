// Boxes and pages that a worker brings to a window wait for that window's turn: a window that
// keeps turns (the main window) shows them once no box, question or dialog is open over it,
// and drops them when the program is ending; any other owner shows them at once.
#pragma once

#include <functional>

#include "platform/winmsg/window_message.h"

// On the UI thread: say runs now, or later when the owner takes it (WM_SAY_IN_TURN), or never
// when the owner drops what waits.
void SayInOwnersTurn(HWND owner, std::function<void()> say);
