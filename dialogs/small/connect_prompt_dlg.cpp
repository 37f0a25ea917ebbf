/*
 * Connection help box whose every click is answered by the shared help buttons: close, device
 * support or the online chat page.
 */
#include "dialogs/small/connect_prompt_dlg.h"

#include "dialogs/small/help_buttons.h"

using namespace DuiLib;

void CConnectPromptDlg::Notify(TNotifyUI& msg)
{
    MyBaseWindow::Notify(msg);
    if (msg.sType == L"click") OnClick(msg);
}

void CConnectPromptDlg::OnClick(TNotifyUI& msg)
{
    if (msg.pSender != nullptr) AnswerHelpButton(msg.pSender->GetName(), *this);
}
