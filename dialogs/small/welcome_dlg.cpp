/*
 * Runs the start-up splash: on window init it fills the product name, arms a one-shot close timer
 * and starts the two wave controls; a "btnClose" click or the timer closes it with 1, and the
 * final message deletes the object, so it must be created with new.
 */
#include "dialogs/small/welcome_dlg.h"

#include <cstdlib>

#include "dialogs/small/dialog_support.h"
#include "foundation/settings/process_values.h"

using namespace DuiLib;

CWelcomeDlg::CWelcomeDlg(std::function<int()> random)
    : m_random(random ? std::move(random) : std::function<int()>([] { return std::rand(); }))
{
}

unsigned CWelcomeDlg::CloseDelayMs(int random)
{
    // A negative random keeps its sign under %, so -1 gives -1, which becomes 1999 and a delay of
    // 2999 ms; 4500 gives 1500 ms. The delay is always within 1000..2999.
    const int extra = random % 2000;
    return 1000u + static_cast<unsigned>(extra < 0 ? extra + 2000 : extra);
}

void CWelcomeDlg::InitWindow(TNotifyUI&)
{
    SetDlgItemTextW(L"ProductName", ProductDisplayName);
    DuiLib::SetTimer(m_hWnd, kCloseTimer, CloseDelayMs(m_random()));
    for (const wchar_t* name : {L"btnWave1Gif", L"btnWave2Gif"}) {
        CControlUI* wave = m_pm.FindControl(name);
        if (wave == nullptr) continue;
        m_pm.SendNotify(wave, L"return", 0, 0);
        wave->SetActionState(true);
    }
}

void CWelcomeDlg::Notify(TNotifyUI& msg)
{
    MyBaseWindow::Notify(msg);
    if (msg.sType == L"click") OnClick(msg);
}

void CWelcomeDlg::OnClick(TNotifyUI& msg)
{
    if (msg.pSender != nullptr && msg.pSender->GetName() == L"btnClose") Close(1);
}

LRESULT CWelcomeDlg::ResponseDefaultKeyEvent(WPARAM wParam) { return wParam == VK_ESCAPE ? 1 : 0; }

LRESULT CWelcomeDlg::OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    const LRESULT result = MyBaseWindow::OnTimer(uMsg, wParam, lParam, bHandled);
    if (wParam == kCloseTimer) {
        DuiLib::KillTimer(m_hWnd, kCloseTimer);
        Close(1);
    }
    return result;
}

void CWelcomeDlg::OnFinalMessage(HWND hWnd)
{
    MyBaseWindow::OnFinalMessage(hWnd);
    delete this;
}

void ShowWelcomeSplash() { RunSelfDeletingDialog(new CWelcomeDlg(), nullptr); }
