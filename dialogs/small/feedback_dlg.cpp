/*
 * Collects a feedback text and a contact, sends them through a replaceable sender and reports the
 * outcome in a message box. ShowFeedbackDialog creates the dialog with new and runs it over the
 * parent. OnFinalMessage deletes the dialog, so it must not be placed on the stack.
 */
#include "dialogs/small/feedback_dlg.h"

#include "dialogs/small/dialog_support.h"
#include "foundation/language/message_keys.h"
#include "foundation/net/report_client.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/message_dlg.h"
#include "platform/duilib/core/wait_cursor.h"

using namespace DuiLib;

// A null sender is replaced by one that calls the process-wide report client, so m_send is never
// empty when Submit runs.
CFeedbackDlg::CFeedbackDlg(FeedbackSender send)
    : m_send(send ? std::move(send) : FeedbackSender([](const std::wstring& feedback, const std::wstring& contact) {
          return theReportClient.SendSuggestion(feedback, contact);
      }))
{
}

void CFeedbackDlg::Notify(TNotifyUI& msg)
{
    MyBaseWindow::Notify(msg);
    if (msg.sType == L"click") OnClick(msg);
}

void CFeedbackDlg::OnClick(TNotifyUI& msg)
{
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (name == L"btnClose") Close(1);
    else if (name == L"btnSubmit") Submit();
}

void CFeedbackDlg::Submit()
{
    const std::wstring feedback = GetDlgItemTextW(L"Feedback");
    const std::wstring contact = GetDlgItemTextW(L"contact");
    // The text is refused before any sending. The dialog stays open with the focus back in the
    // text box. An empty contact is accepted.
    if (feedback.empty()) {
        ShowEncodedError(std::string(EncodedInputSuggest), m_hWnd);
        if (CControlUI* box = m_pm.FindControl(L"Feedback")) box->SetFocus();
        return;
    }
    bool sent = false;
    {
        // The wait cursor lasts only for the send, so it is already gone when the outcome box
        // appears.
        const CWaitCursor wait;
        sent = m_send(feedback, contact);
    }
    if (sent) ShowEncodedMessage(std::string(EncodedSuggestOK), m_hWnd, kMessageInformation);
    else ShowEncodedError(std::string(EncodedSuggestFail), m_hWnd);
    // The dialog closes after either outcome, so a failed send is not retried from here.
    Close(1);
}

void CFeedbackDlg::OnFinalMessage(HWND hWnd)
{
    MyBaseWindow::OnFinalMessage(hWnd);
    // The base class handles the window's end first. After the delete, no member may be touched.
    delete this;
}

void ShowFeedbackDialog(HWND parent, FeedbackSender send)
{
    RunSelfDeletingDialog(new CFeedbackDlg(std::move(send)), parent);
}
