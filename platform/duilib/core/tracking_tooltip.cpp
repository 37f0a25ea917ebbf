/*
 * Keeps the tip's model and mirrors every change to the display backend. Each setter stores its
 * value and then calls Changed, which passes the tip with false; the destructor passes it with
 * true, so the backend can tell an update from the tip's end. Without a display backend the
 * setters only update the model.
 */
#include "platform/duilib/core/tracking_tooltip.h"

#include "platform/duilib/core/display_backend.h"
#include "platform/duilib/core/window.h"

namespace DuiLib {

std::unique_ptr<CTrackingToolTip> CTrackingToolTip::Create(HWND owner, const CDuiString& text)
{
    // A null handle also gives null here, because WindowFromHandle does not look it up.
    if (WindowFromHandle(owner) == nullptr) return nullptr;
    return std::unique_ptr<CTrackingToolTip>(new CTrackingToolTip(owner, text));
}

CTrackingToolTip::~CTrackingToolTip()
{
    if (IDisplayBackend* backend = GetDisplayBackend()) backend->OnTrackingToolTip(this, true);
}

void CTrackingToolTip::SetText(const CDuiString& text)
{
    m_text = text;
    Changed();
}

void CTrackingToolTip::SetTitle(const CDuiString& title, int icon)
{
    m_title = title;
    m_icon = icon;
    Changed();
}

void CTrackingToolTip::TrackPosition(int x, int y)
{
    m_position = POINT{x, y};
    Changed();
}

void CTrackingToolTip::TrackActivate(bool active)
{
    m_active = active;
    Changed();
}

void CTrackingToolTip::Changed()
{
    if (IDisplayBackend* backend = GetDisplayBackend()) backend->OnTrackingToolTip(this, false);
}

}  // namespace DuiLib
