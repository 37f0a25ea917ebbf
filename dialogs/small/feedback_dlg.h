// CFeedbackDlg: the user's feedback with a contact ("dlg_feedback.xml"), sent to the
// usage-report service. Deletes itself when its window goes.
#pragma once

#include <functional>
#include <string>

#include "foundation/ui/my_base_window.h"

// Sends the feedback and the contact; true when the service took it.
using FeedbackSender = std::function<bool(const std::wstring& feedback, const std::wstring& contact)>;

class CFeedbackDlg : public MyBaseWindow {
public:
    // Without a sender the process-wide report client sends.
    explicit CFeedbackDlg(FeedbackSender send = nullptr);

    DuiLib::CDuiString GetSkinFile() override { return L"dlg_feedback.xml"; }
    void Notify(DuiLib::TNotifyUI& msg) override;
    // "btnSubmit": an empty feedback is refused ("InputSuggest", focus on "Feedback");
    // otherwise it is sent under a wait cursor, the outcome is told ("SuggestOK" or
    // "SuggestFail") and the dialog closes. "btnClose" closes.
    void OnClick(DuiLib::TNotifyUI& msg) override;

protected:
    void OnFinalMessage(HWND hWnd) override;

private:
    void Submit();

    FeedbackSender m_send;
};

// Runs the feedback dialog over the parent.
void ShowFeedbackDialog(HWND parent, FeedbackSender send = nullptr);
