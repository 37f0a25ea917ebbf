// CAboutDlg: the about box of the main menu ("dlg_about.xml"): product name, version and
// the branding's logo, company and site. Deletes itself when its window goes.
#pragma once

#include "foundation/ui/my_base_window.h"

class CAboutDlg : public MyBaseWindow {
public:
    DuiLib::CDuiString GetSkinFile() override { return L"dlg_about.xml"; }
    void InitWindow(DuiLib::TNotifyUI& msg) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    // "btnClose" closes; "buttonSite" opens its own text, when that is a web address.
    void OnClick(DuiLib::TNotifyUI& msg) override;

protected:
    void OnFinalMessage(HWND hWnd) override;
};
