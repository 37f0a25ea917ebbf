/*
 * Keeps a clamped value for progress bars and lets sliders move it: ValueAt maps a point to a
 * value, a mouse press and later moves update the value live, and only the release, a lost capture
 * or a wheel step sends valuechanged. Attribute parsing routes each known name to its setter and
 * hands the rest to the base class.
 */
#include "platform/duilib/controls/progress.h"

#include <algorithm>
#include <utility>

#include "platform/duilib/controls/attribute_values.h"
#include "platform/duilib/core/dpi.h"
#include "platform/duilib/core/paint_manager.h"

namespace DuiLib {

const wchar_t* CProgressUI::GetClass() const { return L"ProgressUI"; }

void* CProgressUI::GetInterface(const CDuiString& name)
{
    return name == L"Progress" ? this : CLabelUI::GetInterface(name);
}

void CProgressUI::SetMinValue(int value)
{
    m_min = value;
    // Re-applies the current value so that it is clamped into the new range.
    SetValue(m_value);
}

void CProgressUI::SetMaxValue(int value)
{
    m_max = value;
    SetValue(m_value);
}

void CProgressUI::SetValue(int value)
{
    // Using max(min, max) as the upper bound keeps clamp's bounds ordered when max is set below
    // min, and the value then sticks at min.
    int clamped = std::clamp(value, m_min, std::max(m_min, m_max));
    if (clamped == m_value) return;
    m_value = clamped;
    Invalidate();
}

void CProgressUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (name == L"min") SetMinValue(ParseInt(value));
    else if (name == L"max") SetMaxValue(ParseInt(value));
    else if (name == L"value") SetValue(ParseInt(value));
    else if (name == L"hor") SetHorizontal(ParseBool(value));
    else if (name == L"foreimage") SetForeImage(value);
    else CLabelUI::SetAttribute(name, value);
}

const wchar_t* CSliderUI::GetClass() const { return L"SliderUI"; }

void* CSliderUI::GetInterface(const CDuiString& name)
{
    return name == L"Slider" ? this : CProgressUI::GetInterface(name);
}

int CSliderUI::ValueAt(POINT pt) const
{
    int span = m_horizontal ? m_rcItem.right - m_rcItem.left : m_rcItem.bottom - m_rcItem.top;
    if (span <= 0) return m_value;
    // Horizontal sliders grow to the right, vertical ones upwards.
    int offset = m_horizontal ? pt.x - m_rcItem.left : m_rcItem.bottom - pt.y;
    // Points beyond either end clamp to that end: on a horizontal slider 200 wide with range
    // 0..100, x = 250 gives 100 and x = 50 gives 25.
    offset = std::clamp(offset, 0, span);
    return m_min + MulDiv(offset, m_max - m_min, span);
}

CDuiString CSliderUI::GetThumbImage() const
{
    if (m_dragging && !m_thumbPushedImage.empty()) return m_thumbPushedImage;
    return m_thumbImage;
}

RECT CSliderUI::GetThumbRect() const
{
    const int range = m_max - m_min;
    // With an empty or inverted range the thumb sits at the left edge, or at the bottom for a
    // vertical slider.
    const int share = range > 0 ? m_value - m_min : 0;
    const int cx = m_thumbSize.cx, cy = m_thumbSize.cy;
    if (m_horizontal) {
        const int x = m_rcItem.left + (range > 0 ? MulDiv(share, m_rcItem.right - m_rcItem.left, range) : 0);
        const int y = (m_rcItem.top + m_rcItem.bottom) / 2;
        // Writing the right edge as left plus cx keeps the thumb exactly cx wide for odd sizes: x
        // = 50 and cx = 11 give 45..56.
        return RECT{x - cx / 2, y - cy / 2, x - cx / 2 + cx, y - cy / 2 + cy};
    }
    const int y = m_rcItem.bottom - (range > 0 ? MulDiv(share, m_rcItem.bottom - m_rcItem.top, range) : 0);
    const int x = (m_rcItem.left + m_rcItem.right) / 2;
    return RECT{x - cx / 2, y - cy / 2, x - cx / 2 + cx, y - cy / 2 + cy};
}

void CSliderUI::ChangeByUser(int value)
{
    int before = m_value;
    SetValue(value);
    // Notifies only when clamping left a change, so a wheel step at either end sends nothing.
    if (m_value != before && m_pManager != nullptr) m_pManager->SendNotify(this, L"valuechanged");
}

void CSliderUI::DoEvent(TEventUI& event)
{
    if (!IsEnabled() && event.Type != UIEVENT_MOUSELEAVE) {
        CProgressUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        m_dragging = true;
        // The value before the drag, compared on release so that a drag ending where it began
        // sends no notification.
        m_dragStartValue = m_value;
        SetValue(ValueAt(event.ptMouse));
        return;
    case UIEVENT_MOUSEMOVE:
        if (m_dragging) SetValue(ValueAt(event.ptMouse));
        return;
    case UIEVENT_BUTTONUP:
        if (!m_dragging) return;
        SetValue(ValueAt(event.ptMouse));
        // Falls into the cancel case to finish the drag; a cancel itself skips this last position
        // update.
        [[fallthrough]];
    case UIEVENT_CANCELMODE:
        // The press and the drag already moved the value; the release (or its loss to
        // another window) reports the change.
        if (!std::exchange(m_dragging, false)) return;
        if (m_value != m_dragStartValue && m_pManager != nullptr) m_pManager->SendNotify(this, L"valuechanged");
        return;
    case UIEVENT_SCROLLWHEEL:
        ChangeByUser(static_cast<int>(event.wParam) == SB_LINEUP ? m_value + m_step : m_value - m_step);
        return;
    default:
        CProgressUI::DoEvent(event);
    }
}

void CSliderUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (name == L"step") SetChangeStep(ParseInt(value, 1));
    else if (name == L"thumbsize") m_thumbSize = ParseSize(value);
    else if (name == L"thumbimage") m_thumbImage = value;
    else if (name == L"thumbhotimage") m_thumbHotImage = value;
    else if (name == L"thumbpushedimage") m_thumbPushedImage = value;
    else CProgressUI::SetAttribute(name, value);
}

}  // namespace DuiLib
