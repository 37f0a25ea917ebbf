/*
 * Moves six settings between theSettings and the dialog's controls: InitWindow fills the controls,
 * Apply writes them back through the setters on "btnYes", and RestoreDefaults resets only the
 * controls and the scan account. Notify passes clicks to OnClick, which chooses by the sender's
 * name.
 */
#include "dialogs/setting/setting_dlg.h"

#include "foundation/settings/app_settings.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/layouts.h"
#include "update/server_urls.h"

using namespace DuiLib;

void CSettingDlg::InitWindow(TNotifyUI&)
{
    // Any nonzero integer shows as checked, so a stored 5 looks the same as 1.
    SetChecked(L"EnableUseNewAPI", theSettings.enableUseNewAPI != 0);
    SetChecked(L"StandbyServer", theSettings.standbyServer != 0);
    SetChecked(L"optUseWxIdPath", theSettings.useWxIdPath);
    SetChecked(L"optHeic2Jpg", theSettings.heic2Jpg != 0);
    // Exactly one of the two format options is set, and any nonzero exportCsv picks CSV.
    SetChecked(theSettings.exportCsv != 0 ? L"ExportCsv" : L"ExportTxt", true);
    SetDlgItemTextW(L"editWxScan", GetWxScanAccount(false));
}

void CSettingDlg::Notify(TNotifyUI& msg)
{
    MyBaseWindow::Notify(msg);
    if (msg.sType == L"click") OnClick(msg);
}

void CSettingDlg::OnClick(TNotifyUI& msg)
{
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (name == L"btnYes") {
        Apply();
        Close(1);
    } else if (name == L"btnDefault") {
        RestoreDefaults();
    } else if (name == L"btnClose") {
        Close(1);
    } else if (name == L"tabExportSetting" || name == L"tabConmonSetting") {
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tabMain")))
            tab->SelectItem(name == L"tabExportSetting" ? 0 : 1);
    }
}

bool CSettingDlg::IsChecked(const wchar_t* name) const
{
    const auto* option = dynamic_cast<const COptionUI*>(m_pm.FindControl(name));
    // A missing control, or one that is not an option, reads as unchecked, so Apply writes 0 for
    // it.
    return option != nullptr && option->IsSelected();
}

void CSettingDlg::SetChecked(const wchar_t* name, bool checked)
{
    if (auto* option = dynamic_cast<COptionUI*>(m_pm.FindControl(name))) option->Selected(checked);
}

void CSettingDlg::Apply()
{
    theSettings.SetEnableUseNewAPI(IsChecked(L"EnableUseNewAPI") ? 1 : 0);
    theSettings.SetStandbyServer(IsChecked(L"StandbyServer") ? 1 : 0);
    // Comes after the new standby value is stored; the tests see the statistics endpoint follow
    // the switch as soon as "btnYes" is pressed.
    UseStandbyServer();
    theSettings.SetHeic2Jpg(IsChecked(L"optHeic2Jpg") ? 1 : 0);
    // Only the CSV option is read, so with "ExportTxt" checked this writes 0.
    theSettings.SetExportCsv(IsChecked(L"ExportCsv") ? 1 : 0);
    theSettings.SetUseWxIdPath(IsChecked(L"optUseWxIdPath") ? 1 : 0);
    SetWxScanAccount(GetDlgItemTextW(L"editWxScan"));
}

void CSettingDlg::RestoreDefaults()
{
    for (const wchar_t* name : {L"EnableUseNewAPI", L"StandbyServer", L"optUseWxIdPath", L"optHeic2Jpg"})
        SetChecked(name, false);
    SetChecked(L"ExportTxt", true);
    SetDlgItemTextW(L"editWxScan", L"");
    // The account is emptied at once, even when the dialog is then closed without "btnYes".
    SetWxScanAccount(L"");
}

void CSettingDlg::OnFinalMessage(HWND hWnd)
{
    MyBaseWindow::OnFinalMessage(hWnd);
    // Must be the last step because the object is gone after it, so every dialog has to be made
    // with new.
    delete this;
}
