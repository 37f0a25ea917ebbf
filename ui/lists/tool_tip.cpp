/*
 * Forwards each call to a tracking tooltip balloon made for the owner window. Every call after
 * Create first checks that the balloon exists, so a holder whose Create failed only keeps its
 * active flag.
 */
#include "ui/lists/tool_tip.h"

int CToolTip::Create(HWND owner, void* instance, const std::wstring& text, DuiLib::DWORD, const DuiLib::RECT*)
{
    m_owner = owner;
    m_instance = instance;
    m_window = DuiLib::CTrackingToolTip::Create(owner, text);
    return m_window != nullptr ? 1 : 0;
}

void CToolTip::TrackActivate(bool show)
{
    active = show ? 1 : 0;
    if (m_window) m_window->TrackActivate(show);
}

void CToolTip::SetText(const std::wstring& text)
{
    if (m_window) m_window->SetText(text);
}

void CToolTip::SetTitle(const std::wstring& title, int icon)
{
    if (m_window) m_window->SetTitle(title, icon);
}

void CToolTip::TrackPosition(int x, int y)
{
    if (m_window) m_window->TrackPosition(x, y);
}
