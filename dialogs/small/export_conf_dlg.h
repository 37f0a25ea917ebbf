// The export-format question before a recovery of record tables ("dlg_export_conf.xml"):
// CSV or TXT, and whether to ask again. Asked through ShowExportConfirm while the machine
// value "ExportConfConfirm" is missing or 1.
#pragma once

#include "foundation/ui/my_base_window.h"

// The machine value that keeps the question from being asked: 0 once the user ticked
// "optNoShowAgain".
inline constexpr char kExportConfirmValue[] = "ExportConfConfirm";

class CExportConfDlg : public MyBaseWindow {
public:
    DuiLib::CDuiString GetSkinFile() override { return L"dlg_export_conf.xml"; }
    void Notify(DuiLib::TNotifyUI& msg) override;
    // "btnYes" stores the format (and "ExportConfConfirm" 0 when "optNoShowAgain" is
    // ticked) and closes; "btnClose" closes and stores nothing.
    void OnClick(DuiLib::TNotifyUI& msg) override;
};

// Runs the question over the parent unless the machine value "ExportConfConfirm" says not
// to (a missing or unreadable value asks; only a stored value other than 1 keeps it quiet).
// Returns when the question is answered; the recovery goes on whatever the answer.
void ShowExportConfirm(HWND parent);
