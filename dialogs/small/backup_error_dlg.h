// CBackupErrorDlg: a backup that ended with an error code that has no message of its own
// ("dlg_backup_error.xml"): what failed in plain words, and where to get help. The code is
// for the log only. Its opener deletes it.
#pragma once

#include <cstdint>

#include "foundation/ui/my_base_window.h"

class CBackupErrorDlg : public MyBaseWindow {
public:
    // failure: what failed (kBackupFailure... of window_messages.h).
    CBackupErrorDlg(std::int32_t errorCode, WPARAM failure) : m_errorCode(errorCode), m_failure(failure) {}

    DuiLib::CDuiString GetSkinFile() override { return L"dlg_backup_error.xml"; }
    // "txtError": "BackupErrorConnection", "BackupErrorRefused" or "BackupErrorUnfinished"
    // by what failed, else "BackupError".
    void InitWindow(DuiLib::TNotifyUI& msg) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;

private:
    const std::int32_t m_errorCode;
    const WPARAM m_failure;
};
