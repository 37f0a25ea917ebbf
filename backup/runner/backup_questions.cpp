#include "backup/runner/backup_questions.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>

#include "backup/prompt/password_text.h"
#include "backup/prompt/prompt_dlg.h"
#include "foundation/language/language_text.h"
#include "foundation/language/message_keys.h"
#include "foundation/text/format_arguments.h"
#include "foundation/text/time_version.h"
#include "foundation/settings/window_messages.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/message_dlg.h"
#include "foundation/ui/owner_turn.h"
#include "platform/duilib/core/message_loop.h"
#include "platform/duilib/core/window.h"
#include "platform/files/file_result.h"
#include "platform/text/utf.h"

namespace {

// One question handed to the UI thread: its answer, or its end by stop.
struct Question {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool answered = false;
    bool stopped = false;
    HWND dialog = nullptr;  // the page or box while it is shown
    UINT closeMessage = WM_PROMPT_CLOSE;  // what closes it from another thread
    std::wstring password;
};

// Runs ask on the UI thread in the owner's turn unless stop came first, and waits for it or
// for stop.
void AskOnUiThread(HWND owner, const std::shared_ptr<Question>& question, std::stop_token stop,
                   std::function<void(Question&)> ask)
{
    DuiLib::PostToUiThread([owner, question, ask = std::move(ask)] {
        SayInOwnersTurn(owner, [question, ask] {
            {
                std::lock_guard lock(question->mutex);
                if (question->stopped) return;
            }
            ask(*question);
            std::lock_guard lock(question->mutex);
            question->answered = true;
            question->changed.notify_all();
        });
    });
    const std::stop_callback onStop(stop, [question] {
        HWND dialog = nullptr;
        {
            std::lock_guard lock(question->mutex);
            question->stopped = true;
            dialog = question->dialog;
        }
        question->changed.notify_all();
        // On the UI thread (the runner going away, the device gone) the page goes at once;
        // from elsewhere it is asked to close.
        if (dialog != nullptr && DuiLib::CUiMessageLoop::Get().IsUiThread())
            DuiLib::DestroyWindow(dialog);
        else if (dialog != nullptr)
            ::PostMessage(dialog, question->closeMessage, 0, 0);
    });
    // Woken by the answer, or by this callback: a wait that the stop itself woke could go on
    // and take the callback away before it ran, leaving the page open for good.
    std::unique_lock lock(question->mutex);
    question->changed.wait(lock, [&question] { return question->answered || question->stopped; });
}

// A notice that nobody waits for, in the owner's turn.
void SayOnUiThread(HWND owner, std::function<void()> say)
{
    DuiLib::PostToUiThread([owner, say = std::move(say)]() mutable { SayInOwnersTurn(owner, std::move(say)); });
}

// Page 3 for the owner, with its own title and text when title is not empty; the password
// typed, empty when none was.
std::wstring AskOnPasswordPage(HWND owner, std::stop_token stop, const std::wstring& title = {},
                               const std::wstring& text = {})
{
    auto question = std::make_shared<Question>();
    AskOnUiThread(owner, question, stop, [owner, title, text](Question& q) {
        CPromptDlg dlg(owner, kPromptPassword);
        if (!title.empty()) dlg.SetPasswordTexts(title, text);
        if (dlg.Create(owner, L"", kDialogStyle, 0, 0, 0, 0, 0) == nullptr) return;
        dlg.CenterWindow();
        {
            std::lock_guard lock(q.mutex);
            if (q.stopped) return;  // the destructor of dlg takes the window down
            q.dialog = dlg.GetHWND();
        }
        dlg.ShowModal();
        std::wstring password = dlg.TakePassword();
        std::lock_guard lock(q.mutex);
        q.dialog = nullptr;
        if (q.stopped)
            WipePassword(password);
        else
            q.password = TakePassword(password);
    });
    std::lock_guard lock(question->mutex);
    return TakePassword(question->password);
}

// The "Message" text of the notice.
const wchar_t* EncryptionNoticeKey(EncryptionNotice notice)
{
    switch (notice) {
    case EncryptionNotice::kRestored: return L"EncryptionRestored";
    case EncryptionNotice::kRestoredNewPassword: return L"EncryptionRestoredNewPassword";
    case EncryptionNotice::kStillOn: return L"EncryptionStillOn";
    case EncryptionNotice::kStillOnNewPasswordUnset: return L"EncryptionStillOnNoNewPassword";
    case EncryptionNotice::kNotRestored: break;
    }
    return L"EncryptionNotRestored";
}

class UiThreadBackupQuestions final : public IBackupQuestions {
public:
    std::wstring AskPassword(HWND owner, std::stop_token stop) override { return AskOnPasswordPage(owner, stop); }

    std::wstring AskNewPassword(HWND owner, const std::wstring& device, EncryptionOffSince since,
                                std::stop_token stop) override
    {
        const std::wstring title = LoadLangString(L"EncryptionOffTitle", L"UI");
        const std::wstring ask = EncryptionOffSinceText(device, since) + L" " + LoadLangString(L"EncryptionOffAsk", L"UI");
        std::wstring text = ask;
        for (;;) {
            std::wstring first = AskOnPasswordPage(owner, stop, title, text);
            if (first.empty()) return first;
            const PasswordWiper firstWiper{first};
            std::wstring again = AskOnPasswordPage(owner, stop, title, LoadLangString(L"EncryptionOffConfirm", L"UI"));
            const PasswordWiper againWiper{again};
            if (again.empty()) return {};
            if (again == first) return TakePassword(first);
            text = LoadLangString(L"EncryptionOffPasswordsDiffer", L"UI") + L" " + ask;
        }
    }

    void ShowWrongPassword(HWND owner, std::stop_token stop) override
    {
        auto question = std::make_shared<Question>();
        question->closeMessage = DuiLib::WM_CLOSE;
        AskOnUiThread(owner, question, stop, [owner](Question& q) {
            ShowEncodedError(std::string(EncodedInvalidiTunesPassword), owner, [&q](HWND box) {
                std::lock_guard lock(q.mutex);
                q.dialog = box;
                // Stopped before it was shown: it closes at once.
                if (box != nullptr && q.stopped) ::PostMessage(box, DuiLib::WM_CLOSE, 0, 0);
            });
        });
    }

    void ShowEncryptionNotice(HWND owner, EncryptionNotice notice, const std::wstring& device) override
    {
        const std::wstring text =
            FormatWithArguments(LoadLangString(EncryptionNoticeKey(notice), L"Message"), {std::wstring_view(device)});
        SayOnUiThread(owner, [owner, notice, text] {
            ShowMessageText(owner, text, LoadLangString(L"Title", L"Message"),
                            notice == EncryptionNotice::kNotRestored ? kMessageError : kMessageInformation, false);
        });
    }

    void ShowEncryptionNotRecorded(HWND owner, const std::wstring& text) override
    {
        SayOnUiThread(owner, [owner, text] {
            ShowMessageText(owner, text, LoadLangString(L"Title", L"Message"), kMessageError, false);
        });
    }
};

}  // namespace

std::wstring NoticeDeviceName(const std::wstring& uniqueDeviceId, const std::wstring& name)
{
    return L"\u2068" + (name.empty() ? uniqueDeviceId : name) + L"\u2069";
}

std::wstring EncryptionOffSinceText(const std::wstring& device, EncryptionOffSince since)
{
    if (!since) return FormatWithArguments(LoadLangString(L"EncryptionOffSinceUnknown", L"Message"), {std::wstring_view(device)});
    char when[kLocalTimeBufferSize] = {};
    FormatLocalTime(*since, "%Y-%m-%d\u00a0%H:%M", when);
    // The time isolated left to right and on one line, so that it reads whole in a
    // right-to-left text.
    const std::wstring time = L"\u2066" + Utf8ToWide(when) + L"\u2069";
    return FormatWithArguments(LoadLangString(L"EncryptionOffSince", L"Message"),
                               {std::wstring_view(device), std::wstring_view(time)});
}

std::wstring EncryptionNotRecordedText(const std::wstring& folder, const EncryptionRecordChange& change)
{
    std::wstring why;
    if (change.unusablePath) why = LoadLangString(L"EncryptionRecordNoFolder", L"Message");
    else if (change.unreadable) why = LoadLangString(L"EncryptionRecordUnreadable", L"Message");
    else if (IsNoRoomError(change.error))
        why = LoadLangString(L"EncryptionRecordDiskFull", L"Message");
    else if (change.error == EACCES || change.error == EPERM || change.error == EROFS)
        why = LoadLangString(L"EncryptionRecordNotWritable", L"Message");
    else why = FormatWithArguments(LoadLangString(L"EncryptionRecordFailed", L"Message"),
                                   {std::wstring_view(Utf8ToWide(std::strerror(change.error)))});
    const std::wstring text = LoadLangString(L"EncryptionNotRecorded", L"Message") + L" " + why;
    if (change.unusablePath || folder.empty()) return text;
    // The folder on a line of its own, left to right whole, also in a right-to-left text.
    return text + L"\n\u2066" + folder + L"\u2069";
}

std::shared_ptr<IBackupQuestions> MakeUiThreadBackupQuestions()
{
    return std::make_shared<UiThreadBackupQuestions>();
}
