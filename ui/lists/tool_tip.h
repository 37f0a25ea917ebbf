// CToolTip: the holder of a tracking tooltip balloon (the chat paging boxes' error hint):
// made for an owner window, then titled, moved, shown and hidden by its user.
#pragma once

#include <memory>
#include <string>

#include "platform/duilib/core/tracking_tooltip.h"

class CToolTip {
public:
    // 1 on success; 0 when the owner is not a window. The rectangle (or none) is where the
    // tool sits in the owner; the tip is placed by TrackPosition all the same.
    int Create(HWND owner, void* instance, const std::wstring& text, DuiLib::DWORD style,
               const DuiLib::RECT* rect);
    // Stores show as the active flag and shows or hides the balloon.
    void TrackActivate(bool show);
    void SetText(const std::wstring& text);
    void SetTitle(const std::wstring& title, int icon);
    // Top-left corner in screen pixels.
    void TrackPosition(int x, int y);
    DuiLib::CTrackingToolTip* Window() const { return m_window.get(); }

    int active = 0;

private:
    std::unique_ptr<DuiLib::CTrackingToolTip> m_window;
    HWND m_owner = nullptr;
    void* m_instance = nullptr;
};
