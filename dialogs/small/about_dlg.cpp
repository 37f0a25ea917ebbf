/*
 * Fills the about box from the product name, the update module's version and the OEM branding, and
 * handles its two buttons. Notify sends clicks on to OnClick, and OnFinalMessage deletes the
 * dialog after the base class has finished with the window.
 */
#include "dialogs/small/about_dlg.h"

#include "dialogs/small/dialog_support.h"
#include "foundation/diagnostics/log.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/settings/process_values.h"
#include "foundation/ui/web_pages.h"
#include "update/update.h"

using namespace DuiLib;

void CAboutDlg::InitWindow(TNotifyUI&)
{
    SetDlgItemTextW(L"ProductName", ProductDisplayName);
    SetDlgItemTextW(L"LabelVersion", theUpdate.GetVersion());
    const COemBranding& branding = theOemBranding;
    // Each empty branding field leaves whatever the skin already shows.
    if (!branding.aboutLogo.empty()) SetControlBkImage(L"AboutLogo", branding.aboutLogo);
    if (!branding.officialSite.empty()) SetDlgItemTextW(L"buttonSite", branding.officialSite);
    if (!branding.companyName.empty()) SetDlgItemTextW(L"CompanyName", branding.companyName);
    if (!branding.dlgBgImage.empty()) SetControlBkImage(L"DlgFrame", branding.dlgBgImage);
    ShowWindow(L"LayCompanyInfo", branding.showOfficial);
}

void CAboutDlg::Notify(TNotifyUI& msg)
{
    MyBaseWindow::Notify(msg);
    if (msg.sType == L"click") OnClick(msg);
}

void CAboutDlg::OnClick(TNotifyUI& msg)
{
    // A click with no sender gives an empty name, which matches no button.
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (name == L"btnClose") {
        Close(1);
    } else if (name == L"buttonSite") {
        // The text comes from "oem.ini": only a web address goes to the browser.
        const std::wstring address = msg.pSender->GetText();
        if (IsWebAddress(address)) OpenUrl(address, m_hWnd);
        else WriteLogLine(L"[about] Not a web address: %ls", address.c_str());
    }
}

void CAboutDlg::OnFinalMessage(HWND hWnd)
{
    MyBaseWindow::OnFinalMessage(hWnd);
    // The object is gone after this, so it must have been made with new and nothing may follow.
    delete this;
}
