/*
 * Animates a button's image by stepping a frame index on a control timer. SetFrames records the
 * frame count and the delay, and SetActionState starts or stops the timer. Each tick advances the
 * index modulo the count and repaints. A "return" notification on the control's own OnNotify
 * resets the index to 0.
 */
#include "platform/duilib/controls/gif_anim.h"

#include <algorithm>

#include "platform/duilib/controls/attribute_values.h"
#include "platform/duilib/core/paint_manager.h"

namespace DuiLib {

namespace {
constexpr UINT kFrameTimer = 1;
}

CGifAnimUI::CGifAnimUI() { OnNotify += MakeDelegate(this, &CGifAnimUI::OnOwnNotify); }

const wchar_t* CGifAnimUI::GetClass() const { return L"GifAnimUI"; }

void* CGifAnimUI::GetInterface(const CDuiString& name)
{
    return name == L"GifAnim" ? this : CButtonUI::GetInterface(name);
}

void CGifAnimUI::SetFrames(int count, UINT delayMs)
{
    m_frameCount = std::max(1, count);
    m_delay = std::max(10u, delayMs);
    // Keeps the current frame in range when the count shrinks: frame 7 with a new count of 4
    // becomes 3.
    m_frame = std::min(m_frame, m_frameCount - 1);
    // Restarts the timer while animating so that the new delay takes effect.
    if (m_actionState) Restart();
}

void CGifAnimUI::SetActionState(bool active)
{
    CButtonUI::SetActionState(active);
    // Without a paint manager no timer can be set, so only the base state changes.
    if (m_pManager == nullptr) return;
    if (active) Restart();
    else m_pManager->KillTimer(this, kFrameTimer);
}

void CGifAnimUI::Restart()
{
    if (m_pManager != nullptr) m_pManager->SetTimer(this, kFrameTimer, m_delay);
}

bool CGifAnimUI::OnOwnNotify(void* param)
{
    if (static_cast<TNotifyUI*>(param)->sType == L"return") {
        m_frame = 0;
        Invalidate();
    }
    return true;
}

void CGifAnimUI::DoEvent(TEventUI& event)
{
    if (event.Type == UIEVENT_TIMER && event.wParam == kFrameTimer) {
        // Wraps to 0, so with 3 frames the index runs 0, 1, 2, 0.
        m_frame = (m_frame + 1) % m_frameCount;
        Invalidate();
        return;
    }
    CButtonUI::DoEvent(event);
}

void CGifAnimUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    // Keeps the frame count and changes only the delay, which is at least 10 ms. An unparseable
    // value gives 100.
    if (name == L"interval") SetFrames(m_frameCount, static_cast<UINT>(std::max(10, ParseInt(value, 100))));
    else CButtonUI::SetAttribute(name, value);
}

}  // namespace DuiLib
