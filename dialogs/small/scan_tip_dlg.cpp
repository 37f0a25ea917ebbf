/*
 * Offers a choice between scanning the earlier backup and making a new one, spread over a two-page
 * tab, and records it in m_result for the opener to read after the modal run. DefaultButton picks
 * the shown page's view button. That button gets the first focus, gets the focus again after
 * "btnNext", and is used for Enter. AskScanTip keeps the dialog on its own stack and exposes its
 * window through shown only while the dialog is modal.
 */
#include "dialogs/small/scan_tip_dlg.h"

#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/layouts.h"

using namespace DuiLib;

void CScanTipDlg::Notify(TNotifyUI& msg)
{
    MyBaseWindow::Notify(msg);
    if (msg.sType == L"click") OnClick(msg);
}

void CScanTipDlg::InitWindow(TNotifyUI& msg)
{
    MyBaseWindow::InitWindow(msg);
    if (CButtonUI* button = DefaultButton()) button->SetFocus();
}

CButtonUI* CScanTipDlg::DefaultButton()
{
    auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tabMain"));
    // Page 1 uses "btnView2". Page 0, or a missing tab, uses "btnView".
    const wchar_t* name = tab != nullptr && tab->GetCurSel() == 1 ? L"btnView2" : L"btnView";
    auto* button = dynamic_cast<CButtonUI*>(m_pm.FindControl(name));
    // A hidden or disabled button counts as absent. Nothing then gets the first focus, and Enter
    // receives null.
    return button != nullptr && button->IsVisible() && button->IsEnabled() ? button : nullptr;
}

LRESULT CScanTipDlg::ResponseDefaultKeyEvent(WPARAM wParam)
{
    // Only Enter is handled here; every other key, Escape included, keeps the base behaviour.
    if (wParam != VK_RETURN) return MyBaseWindow::ResponseDefaultKeyEvent(wParam);
    return PressOnEnter(DefaultButton());
}

void CScanTipDlg::OnClick(TNotifyUI& msg)
{
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (name == L"btnClose") {
        Close(1);
    } else if (name == L"btnNext") {
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tabMain"))) tab->SelectItem(1);
        // The focus moves to page 1's default, "btnView2", so an Enter right after "btnNext" still
        // picks the earlier backup.
        if (CButtonUI* button = DefaultButton()) button->SetFocus();
    } else if (name == L"btnView" || name == L"btnView2") {
        m_result = kEarlierBackup;
        Close(1);
    } else if (name == L"btnScan") {
        m_result = kNewBackup;
        Close(1);
    }
}

std::int32_t AskScanTip(HWND owner, HWND& shown)
{
    CScanTipDlg dialog;
    // When the window cannot be created, the answer is kClosed and shown is left unchanged.
    if (dialog.Create(owner, L"", kDialogStyle, 0, 0, 0, 0, 0) == nullptr) return CScanTipDlg::kClosed;
    shown = dialog.GetHWND();
    dialog.CenterWindow();
    dialog.ShowModal();
    // Cleared as soon as ShowModal returns, so the owner does not keep the handle of the closed
    // window.
    shown = nullptr;
    return dialog.GetResult();
}
