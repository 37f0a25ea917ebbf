/*
 * Queues notices in arrival order; TakeFirst returns the oldest and Drop erases those tagged with
 * the event's lapse.
 */
#include "ui/mainframe/waiting_notices.h"

#include <algorithm>
#include <utility>

void WaitingNotices::Add(Notice notice, NoticeLapse lapse) { m_waiting.push_back({std::move(notice), lapse}); }

WaitingNotices::Notice WaitingNotices::TakeFirst()
{
    if (m_waiting.empty()) return {};
    Notice first = std::move(m_waiting.front().notice);
    m_waiting.pop_front();
    return first;
}

void WaitingNotices::Drop(NoticeLapse lapse)
{
    // kNever notices stay whatever happens, so Drop ignores that lapse.
    if (lapse == NoticeLapse::kNever) return;
    std::erase_if(m_waiting, [lapse](const Waiting& waiting) { return waiting.lapse == lapse; });
}
