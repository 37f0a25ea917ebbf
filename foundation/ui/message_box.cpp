/*
 * Shows the program's message boxes. Each entry point builds a CMessageDlg from given or
 * language-file texts, and RunMessageDlg creates, centres and runs it modally inside one UI-thread
 * call, then returns its answer. Optional prepare and finish steps adjust the dialog before
 * creation and read it after the modal loop; the close confirmation uses them to offer and store
 * its "don't ask again" choice in a machine registry value. A BoxWatch learns the live window so
 * that ChangeBoxMessage or SetCloseQuestionWarning can retarget it. WaitWithMessagePump keeps the
 * UI thread pumping while it waits on an event.
 */
#include "foundation/ui/message_box.h"

#include <algorithm>
#include <chrono>

#include "foundation/text/base64.h"
#include "foundation/text/code_page.h"
#include "foundation/text/encoding.h"
#include "foundation/language/language_text.h"
#include "foundation/ui/message_dlg.h"
#include "foundation/settings/process_values.h"
#include "platform/text/utf.h"
#include "platform/duilib/core/wait_cursor.h"
#include "platform/duilib/core/window.h"
#include "platform/registry/registry.h"
#include "platform/sync/event.h"

namespace {

// The language texts of a message box: 260-character buffers.
constexpr std::size_t kMessageTextChars = 260;
// How long one look at the queue may take while waiting for the event.
constexpr unsigned kPumpSliceMs = 10;

// Creates, runs and frees the dialog on the UI thread; the dialog is set up by prepare and
// read by finish before it goes.
template <class Prepare, class Finish>
int RunMessageDlg(HWND owner, CMessageDlg& dlg, Prepare prepare, Finish finish, const BoxWatch& watch = {})
{
    // Everything runs in one call on the UI thread, so a worker's call blocks until the box is
    // answered; dlg is captured by reference and must outlive this call.
    return static_cast<int>(DuiLib::RunOnUiThread([&]() -> LRESULT {
        prepare(dlg);
        // A failed Create returns 0 rather than an answer, and it skips both watch and finish.
        if (dlg.Create(owner, L"", kDialogStyle, 0, 0, 0, 0, 0) == nullptr) return 0;
        dlg.CenterWindow();
        // The watch hears of the window only after it is created and centred. It hears null after
        // the modal loop, before finish reads the dialog.
        if (watch) watch(dlg.GetHWND());
        dlg.ShowModal();
        if (watch) watch(nullptr);
        finish(dlg);
        return dlg.GetResult();
    }));
}

std::wstring MessageText(const std::wstring& key)
{
    // The buffer is zero-filled so that the returned text is terminated even when the read writes
    // nothing.
    wchar_t buffer[kMessageTextChars] = {};
    ReadCompoundKeyValue(L"Message", key, L"", buffer, kMessageTextChars, GetLanguageFile());
    return buffer;
}

int ShowWatchedLangMessage(const std::wstring& key, HWND owner, int flags, const BoxWatch& watch)
{
    CMessageDlg dlg(MessageText(key), MessageText(L"Title"), flags, false);
    return RunMessageDlg(owner, dlg, [](CMessageDlg&) {}, [](CMessageDlg&) {}, watch);
}

// The key of its base64 form (8-bit, ANSI code page).
std::wstring DecodedKey(const std::string& encodedKey)
{
    // The decoded bytes are converted from the ANSI code page with their explicit length.
    std::string key = Base64Decode(encodedKey);
    return MultiByteToCString(key.data(), static_cast<std::ptrdiff_t>(key.size()), CP_ACP);
}

// The close question: the warning when there is one, else the plain question.
std::wstring CloseQuestionText(const std::wstring& warning)
{
    return !warning.empty() ? warning : LoadLangString(L"CloseProgram", L"UI");
}

int CloseQuestionFlags(const std::wstring& warning) { return kMessageYesNo | (!warning.empty() ? kMessageWarning : 0); }

}  // namespace

int ShowMessageText(HWND owner, const std::wstring& text, const std::wstring& caption, int flags, bool showHtml)
{
    return ShowMessageText(owner, text, caption, flags, showHtml, BoxWatch{});
}

int ShowMessageText(HWND owner, const std::wstring& text, const std::wstring& caption, int flags, bool showHtml,
                    const BoxWatch& watch)
{
    CMessageDlg dlg(text, caption, flags, showHtml);
    return RunMessageDlg(owner, dlg, [](CMessageDlg&) {}, [](CMessageDlg&) {}, watch);
}

int ShowLangMessage(const std::wstring& key, HWND owner, int flags)
{
    return ShowWatchedLangMessage(key, owner, flags, {});
}

int ShowEncodedMessage(const std::string& encodedKey, HWND owner, int flags)
{
    return ShowLangMessage(DecodedKey(encodedKey), owner, flags);
}

int ShowLangError(const std::wstring& key, HWND owner) { return ShowLangMessage(key, owner, kMessageError); }

int ShowEncodedError(const std::string& encodedKey, HWND owner)
{
    return ShowEncodedError(encodedKey, owner, BoxWatch{});
}

int ShowEncodedError(const std::string& encodedKey, HWND owner, const BoxWatch& watch)
{
    return ShowWatchedLangMessage(DecodedKey(encodedKey), owner, kMessageError, watch);
}

void ChangeBoxMessage(HWND box, const std::wstring& text, int flags)
{
    if (auto* dlg = dynamic_cast<CMessageDlg*>(DuiLib::WindowFromHandle(box))) dlg->SetMessage(text, flags);
}

bool ConfirmCloseProgram(HWND owner, const std::wstring& warning, const BoxWatch& watch)
{
    const std::string key = WideToUtf8(MachineProductKey);
    const bool warned = !warning.empty();
    // A missing value counts as 1, so the question is asked until the user ticks the box; any
    // nonzero value also asks.
    const bool askAgain = RegistryGetDword(RegistryRoot::LocalMachine, key, "CloseConfirm").value_or(1) != 0;
    // A warning is always shown, whatever choice is stored.
    if (!warned && !askAgain) return true;
    CMessageDlg dlg(CloseQuestionText(warning), LoadLangString(L"CloseProgramTitle", L"UI"),
                    CloseQuestionFlags(warning), false);
    int answer = RunMessageDlg(
        owner, dlg,
        [warned](CMessageDlg& d) {
            // The check box is offered only with the plain question. No is the default, so Enter
            // keeps the program open.
            d.SetShowNoShowAgain(!warned);
            d.SetDefaultNo(true);
        },
        [&key](CMessageDlg& d) {
            // This runs after the modal loop has ended and reads the state that Notify kept. Only
            // a ticked box writes, so an unticked one leaves any stored value alone.
            if (d.IsNoShowAgainChecked()) RegistrySetDword(RegistryRoot::LocalMachine, key, "CloseConfirm", 0);
        },
        watch);
    // Any other result means stay, including 0 from a failed Create or a closed window.
    return answer == kAnswerYes;
}

void SetCloseQuestionWarning(HWND box, const std::wstring& warning)
{
    auto* dlg = dynamic_cast<CMessageDlg*>(DuiLib::WindowFromHandle(box));
    if (dlg == nullptr) return;
    dlg->SetMessage(CloseQuestionText(warning), CloseQuestionFlags(warning));
    // Only a warning hides the check box. Clearing the warning restores the plain text and the
    // info logo but leaves the box hidden.
    if (!warning.empty()) dlg->SetShowNoShowAgain(false);
}

void WaitWithMessagePump(Event* handle, std::uint32_t timeoutMs)
{
    if (handle == nullptr) return;
    DuiLib::CWaitCursor waitCursor;
    using Clock = std::chrono::steady_clock;
    // The deadline is measured on the steady clock, so changes to the system time neither shorten
    // nor extend the wait.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!handle->Wait(0)) {
        // The value is rounded up so that, say, 0.4 ms still left gives 1 and one more short pump
        // rather than an early return.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return;
        // Each pump waits at most kPumpSliceMs, so the event is tested at least that often; with 4
        // ms left the slice is 4.
        auto slice = static_cast<unsigned>(std::min<long long>(left, kPumpSliceMs));
        // A handled message restarts the full time-out, so the wait ends only after timeoutMs
        // passes without one.
        if (DuiLib::PumpMessageOnce(slice)) deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    }
}
