// The toolbox panel under "btnToolbox" and the refresh of its package, as the main window
// uses them. The panel is built apart; the program hands the window one when it makes it.
// Without one (null) the toolbox stays hidden.
#pragma once

#include <string>

#include "platform/winmsg/window_message.h"

namespace DuiLib {
class CControlUI;
}

class IToolboxPanel {
public:
    virtual ~IToolboxPanel() = default;
    // The toolbox may be offered: the service allows it and its package is there.
    virtual bool IsReady() const = 0;
    // The package refresh, telling the window with the message when the toolbox became ready.
    virtual void StartUpdate(const std::wstring& productKey, HWND window, UINT message) = 0;
    // The panel at the screen position, under the clicked control.
    virtual void ShowAt(DuiLib::CControlUI* anchor, int x, int y) = 0;
};
