// CSettingDlg: the six user settings of the main menu's "Settings" ("dlg_setting.xml") on two
// pages: export and common. Reads them when it opens and writes them on "btnYes"; deletes
// itself when its window goes.
#pragma once

#include "foundation/ui/my_base_window.h"

class CSettingDlg : public MyBaseWindow {
public:
    DuiLib::CDuiString GetSkinFile() override { return L"dlg_setting.xml"; }
    // The controls from the current settings; "WxScan" read without emptying it.
    void InitWindow(DuiLib::TNotifyUI& msg) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    // "btnYes" writes the five switches in order, then "WxScan", and closes; "btnDefault"
    // sets the controls to the defaults and empties "WxScan" at once; "btnClose" closes
    // without writing; the page buttons choose the page of "tabMain".
    void OnClick(DuiLib::TNotifyUI& msg) override;

protected:
    void OnFinalMessage(HWND hWnd) override;

private:
    bool IsChecked(const wchar_t* name) const;
    void SetChecked(const wchar_t* name, bool checked);
    void Apply();
    void RestoreDefaults();
};
