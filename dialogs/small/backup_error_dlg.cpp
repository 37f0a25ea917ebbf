#include "dialogs/small/backup_error_dlg.h"

#include "dialogs/small/help_buttons.h"
#include "foundation/language/language_text.h"
#include "foundation/text/format_arguments.h"

using namespace DuiLib;

void CBackupErrorDlg::InitWindow(TNotifyUI&)
{
    const std::wstring format = LoadLangString(L"BackupError", L"UI");
    SetDlgItemTextW(L"txtError", FormatWithArguments(format, {static_cast<int>(m_errorCode)}));
}

void CBackupErrorDlg::Notify(TNotifyUI& msg)
{
    MyBaseWindow::Notify(msg);
    if (msg.sType == L"click") OnClick(msg);
}

void CBackupErrorDlg::OnClick(TNotifyUI& msg)
{
    if (msg.pSender != nullptr) AnswerHelpButton(msg.pSender->GetName(), *this);
}
