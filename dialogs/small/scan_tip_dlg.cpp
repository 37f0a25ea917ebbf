#include "dialogs/small/scan_tip_dlg.h"

#include "platform/duilib/controls/layouts.h"

using namespace DuiLib;

void CScanTipDlg::Notify(TNotifyUI& msg)
{
    MyBaseWindow::Notify(msg);
    if (msg.sType == L"click") OnClick(msg);
}

void CScanTipDlg::OnClick(TNotifyUI& msg)
{
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (name == L"btnClose") {
        Close(1);
    } else if (name == L"btnNext") {
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tabMain"))) tab->SelectItem(1);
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
    if (dialog.Create(owner, L"", kDialogStyle, 0, 0, 0, 0, 0) == nullptr) return CScanTipDlg::kClosed;
    shown = dialog.GetHWND();
    dialog.CenterWindow();
    dialog.ShowModal();
    shown = nullptr;
    return dialog.GetResult();
}
