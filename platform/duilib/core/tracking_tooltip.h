// CTrackingToolTip: a balloon that a window shows at a screen position of its choosing (a
// hint beside a box whose input was refused): an optional title with the information icon
// above a text, never activated, shown and hidden by the program. The model lives here; the
// display backend mirrors it as a pop-up window. UI thread only.
#pragma once

#include <memory>

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

class CTrackingToolTip {
public:
    // Icons beside the title.
    static constexpr int kIconNone = 0;
    static constexpr int kIconInfo = 1;

    // A hidden tip owned by the window; null when the owner is not a live window.
    static std::unique_ptr<CTrackingToolTip> Create(HWND owner, const CDuiString& text);
    ~CTrackingToolTip();
    CTrackingToolTip(const CTrackingToolTip&) = delete;
    CTrackingToolTip& operator=(const CTrackingToolTip&) = delete;

    HWND GetOwner() const { return m_owner; }
    const CDuiString& GetText() const { return m_text; }
    const CDuiString& GetTitle() const { return m_title; }
    int GetIcon() const { return m_icon; }
    POINT GetPosition() const { return m_position; }
    bool IsActive() const { return m_active; }

    void SetText(const CDuiString& text);
    void SetTitle(const CDuiString& title, int icon);
    // The top-left corner in screen pixels.
    void TrackPosition(int x, int y);
    void TrackActivate(bool active);

private:
    CTrackingToolTip(HWND owner, const CDuiString& text) : m_owner(owner), m_text(text) {}
    void Changed();

    HWND m_owner;
    CDuiString m_text;
    CDuiString m_title;
    int m_icon = kIconNone;
    POINT m_position;
    bool m_active = false;
};

}  // namespace DuiLib
