// CPopupCloser: closes a pop-up window (a menu, a drop-down list) the way the desktop's menus
// close. While it watches, the display grabs every press and key for the pop-up, and the
// pop-up closes
// - on Escape, given to it or to its owner;
// - on a press outside it: in its owner, or anywhere else on the screen through the grab;
// - when its owner moves, is resized, minimised, maximised or restored, loses the focus, is
//   disabled (a modal box opened over it) or goes;
// - when the display ends the grab (WM_CANCELMODE).
// The press or key that closes it is taken: what lies under the press does not act on it, so
// a second press on the control that opened the pop-up does not open it again.
#pragma once

#include <functional>

#include "platform/duilib/core/window.h"

namespace DuiLib {

class CPopupCloser : private IWindowMessageHook {
public:
    // close takes the pop-up down (Close, or its owner's own way); it runs once per Watch.
    explicit CPopupCloser(std::function<void()> close) : m_close(std::move(close)) {}
    ~CPopupCloser() override { Stop(); }
    CPopupCloser(const CPopupCloser&) = delete;
    CPopupCloser& operator=(const CPopupCloser&) = delete;

    // Watches the pop-up, made and placed, and its owner; right before it shows.
    void Watch(CWindowWnd& popup);
    // Stops watching and closes the pop-up (nothing when it is not watched).
    void Close();
    // Stops watching, without closing.
    void Stop();

private:
    bool OnHookedMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Whether a mouse message's point lies on the pop-up.
    bool OnPopup(LPARAM lParam) const;

    std::function<void()> m_close;
    HWND m_popup = nullptr;
    HWND m_owner = nullptr;
};

}  // namespace DuiLib
