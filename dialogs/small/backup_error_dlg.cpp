/*
 * Shows a backup failure's text in the UI language and answers its buttons through the shared
 * help-button handler.
 */
#include "dialogs/small/backup_error_dlg.h"

#include "dialogs/small/help_buttons.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/window_messages.h"

using namespace DuiLib;

void CBackupErrorDlg::InitWindow(TNotifyUI&)
{
    // Each known failure code has its own text key; any other value falls back to "BackupError".
    const wchar_t* key = m_failure == kBackupFailureConnectionLost ? L"BackupErrorConnection"
                         : m_failure == kBackupFailureDeviceRefused ? L"BackupErrorRefused"
                         : m_failure == kBackupFailureUnfinished    ? L"BackupErrorUnfinished"
                         : m_failure == kBackupFailureNoAnswer      ? L"BackupErrorNoAnswer"
                                                                     : L"BackupError";
    SetDlgItemTextW(L"txtError", LoadLangString(key, L"UI"));
}

void CBackupErrorDlg::Notify(TNotifyUI& msg)
{
    MyBaseWindow::Notify(msg);
    if (msg.sType == L"click") OnClick(msg);
}

void CBackupErrorDlg::OnClick(TNotifyUI& msg)
{
    // Clicks without a sender are ignored.
    if (msg.pSender != nullptr) AnswerHelpButton(msg.pSender->GetName(), *this);
}
