// CBackupErrorDlg: a backup that ended with an error code that has no message of its own
// ("dlg_backup_error.xml"): the code, and where to get help. Its opener deletes it.
#pragma once

#include <cstdint>

#include "foundation/ui/my_base_window.h"

class CBackupErrorDlg : public MyBaseWindow {
public:
    explicit CBackupErrorDlg(std::int32_t errorCode) : m_errorCode(errorCode) {}

    DuiLib::CDuiString GetSkinFile() override { return L"dlg_backup_error.xml"; }
    // "txtError": the text "BackupError" with the code.
    void InitWindow(DuiLib::TNotifyUI& msg) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;

private:
    const std::int32_t m_errorCode;
};
