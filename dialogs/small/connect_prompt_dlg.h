// CConnectPromptDlg: what to try when a connected device is not recognised
// ("dlg_connect_prompt.xml"). Its opener deletes it.
#pragma once

#include "foundation/ui/my_base_window.h"

class CConnectPromptDlg : public MyBaseWindow {
public:
    DuiLib::CDuiString GetSkinFile() override { return L"dlg_connect_prompt.xml"; }
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
};
