// [SECTION] notices in turn: what workers, timers and devices have to say waits for the box,
// question or dialog open over the window, so that one box at a time takes input.
#include "ui/mainframe/main_frame.h"

#include "platform/duilib/core/window.h"

void CMainFrame::SayWhenFree(std::function<void()> say, NoticeLapse lapse)
{
    // After "Yes" to the quit question nothing more is said.
    if (m_quitting) return;
    if (IsWindowEnabled() && m_waitingNotices.Empty()) return say();
    m_waitingNotices.Add(std::move(say), lapse);
    OfferNoticeTurn();
}

void CMainFrame::OfferNoticeTurn()
{
    if (m_waitingNotices.Empty()) return;
    // From the loop: the code that closed a box goes on first (after the quit question's
    // "Yes" the window goes, and nothing that waits is said).
    DuiLib::PostToUiThread([window = m_hWnd] {
        if (auto* frame = dynamic_cast<CMainFrame*>(DuiLib::WindowFromHandle(window))) frame->TakeNoticeTurn();
    });
}

void CMainFrame::TakeNoticeTurn()
{
    // Still under a box, a dialog or a wait: its end offers the turn again.
    if (m_quitting || !IsWindowEnabled()) return;
    if (const WaitingNotices::Notice notice = m_waitingNotices.TakeFirst()) notice();
    // The next one, also when this one found nothing to say.
    OfferNoticeTurn();
}
