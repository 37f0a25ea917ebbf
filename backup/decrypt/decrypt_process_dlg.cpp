#include "backup/decrypt/decrypt_process_dlg.h"

#include <algorithm>
#include <cstdint>

#include "backup/decrypt/secret_bytes.h"
#include "foundation/language/count_text.h"
#include "foundation/language/language_text.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/message_dlg.h"
#include "foundation/language/message_keys.h"
#include "foundation/text/format_arguments.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/layouts.h"

using namespace DuiLib;

namespace {

// A "Message" text about files left out of the copy, in the count's form. Its "%d" is
// replaced, never handed to a formatter: the language file is not ours to trust with format
// directives.
std::wstring FileCountText(std::wstring_view key, std::uint64_t count)
{
    const auto form = static_cast<std::int64_t>(std::min<std::uint64_t>(count, INT64_MAX));
    std::wstring text = LoadCountText(key, L"Message", form);
    if (const std::size_t at = text.find(L"%d"); at != std::wstring::npos) text.replace(at, 2, std::to_wstring(count));
    return text;
}

// What the copy lacks, in one notice: files the backup folder lacks are said apart from
// files that are there and failed; empty when nothing is lacking.
std::wstring LeftOutFilesText(std::uint64_t missing, std::uint64_t failed)
{
    std::wstring text;
    if (missing != 0) text = FileCountText(L"DecryptMissingFiles", missing);
    if (failed != 0) text += (text.empty() ? L"" : L"\n") + FileCountText(L"DecryptFailedFiles", failed);
    return text;
}

}  // namespace

CDecryptProcessDlg::CDecryptProcessDlg(HWND mainWnd, std::wstring backupFolder, std::wstring deviceId,
                                       std::wstring productVersion, std::shared_ptr<const DecryptDrives> drives)
    : m_mainWnd(mainWnd), m_drives(std::move(drives)),
      m_logic(std::move(backupFolder), std::move(deviceId), std::move(productVersion))
{
}

void CDecryptProcessDlg::InitWindow(TNotifyUI&)
{
    SetDlgItemTextW(L"caption", LoadLangString(L"DecryptTitle", L"UI"));
    SetDlgItemTextW(L"lblExplain", LoadLangString(L"DecryptExplain", L"UI"));
    SetDlgItemTextW(L"btnSubmit", LoadLangString(L"DecryptSubmit", L"UI"));
    SetDlgItemTextW(L"lblWaiting", LoadLangString(L"DecryptWaiting", L"UI"));
    if (auto* edit = dynamic_cast<CEditUI*>(m_pm.FindControl(L"edtPassword")))
        edit->SetTipValue(LoadLangString(L"DecryptPassword", L"UI"));
    ShowPage(kDecryptPasswordPage);
}

void CDecryptProcessDlg::Notify(TNotifyUI& msg)
{
    MyBaseWindow::Notify(msg);
    if (msg.sType == L"click") OnClick(msg);
    else if (msg.sType == L"textchanged" && msg.pSender != nullptr && msg.pSender->GetName() == L"edtPassword")
        EnableSubmit();
}

void CDecryptProcessDlg::EnableSubmit()
{
    CControlUI* edit = m_pm.FindControl(L"edtPassword");
    EnableWindow(L"btnSubmit", edit != nullptr && !edit->GetText().empty());
}

void CDecryptProcessDlg::OnClick(TNotifyUI& msg)
{
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (name == L"btnClose" && !m_working) Close(1);
    else if (name == L"btnSubmit" && !m_working) SubmitPassword();
}

LRESULT CDecryptProcessDlg::ResponseDefaultKeyEvent(WPARAM wParam)
{
    if (wParam == VK_ESCAPE) return 1;
    auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tabMain"));
    const bool asking = !m_working && tab != nullptr && tab->GetCurSel() == kDecryptPasswordPage;
    if (wParam != VK_RETURN || !asking) return 0;
    SubmitPassword();
    return 1;
}

void CDecryptProcessDlg::ShowPage(int page)
{
    if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tabMain"))) tab->SelectItem(page);
    if (page != kDecryptPasswordPage) return;
    // Typing goes to the field, and nothing is sent until something is typed.
    if (CControlUI* edit = m_pm.FindControl(L"edtPassword")) edit->SetFocus();
    EnableSubmit();
}

void CDecryptProcessDlg::SubmitPassword()
{
    CControlUI* edit = m_pm.FindControl(L"edtPassword");
    std::wstring password = edit != nullptr ? edit->GetText() : std::wstring();
    const DecryptSubmitStep step = m_logic.Submit(password);
    WipeText(password);  // a moved-from short text would keep its characters
    // An empty password is never sent: it could only be called wrong.
    if (step == DecryptSubmitStep::kEmptyPassword) return;
    edit->SetText(L"");
    StartWorker();
    ShowPage(kDecryptProgressPage);
}

void CDecryptProcessDlg::StartWorker()
{
    // An earlier attempt's worker has posted its step already and is at its end.
    if (m_worker.joinable()) m_worker.join();
    SetWorking(true);
    m_worker = std::jthread(DecryptThreadProc, this, m_hWnd);
}

void CDecryptProcessDlg::WaitForWorker()
{
    // The worker reaches the window only by post: the wait cannot block it.
    if (m_worker.joinable()) m_worker.join();
}

void CDecryptProcessDlg::SetWorking(bool working)
{
    m_working = working;
    ShowWindow(L"btnClose", !working);
}

void CDecryptProcessDlg::DecryptThreadProc(CDecryptProcessDlg* dlg, HWND dialog)
{
    const DecryptWorkerStep step = dlg->DecryptWorker();
    ::PostMessage(dialog, WM_DECRYPT_STEP, static_cast<WPARAM>(step), 0);
}

DecryptWorkerStep CDecryptProcessDlg::DecryptWorker()
{
    // Without its main window nobody would take the copy: nothing is decrypted and the
    // dialog closes with result 0 instead of waiting on its progress page for ever.
    if (m_mainWnd == nullptr || !::IsWindow(m_mainWnd)) return DecryptWorkerStep::kClose;
    return m_logic.DecryptWorker(*m_drives);
}

void CDecryptProcessDlg::OnWorkerStep(DecryptWorkerStep step)
{
    SetWorking(false);
    if (step == DecryptWorkerStep::kKeyDataDamaged || step == DecryptWorkerStep::kFileListDamaged) {
        const std::wstring text = step == DecryptWorkerStep::kKeyDataDamaged
                                      ? LoadLangString(L"DecryptKeyDataDamaged", L"Message")
                                      : FormatWithArguments(LoadLangString(L"BackupFileListDamaged", L"Message"),
                                                            {std::wstring_view(L"Manifest.db")});
        ShowMessageText(m_hWnd, text, LoadLangString(L"Title", L"Message"), kMessageWarning, false);
        Close(1);
        return;
    }
    if (step == DecryptWorkerStep::kClose) {
        if (const std::wstring text = LeftOutFilesText(m_logic.MissingFiles(), m_logic.FailedFiles()); !text.empty())
            ShowMessageText(m_hWnd, text, LoadLangString(L"Title", L"Message"), kMessageWarning, false);
        Close(1);
        return;
    }
    ShowEncodedError(std::string(EncodedDiffiTunesPass), m_hWnd);
    ShowPage(kDecryptPasswordPage);
}

LRESULT CDecryptProcessDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled)
{
    // The worker's hand-over is this dialog's own message; every other one is not handled.
    bHandled = uMsg == WM_DECRYPT_STEP;
    if (bHandled) OnWorkerStep(static_cast<DecryptWorkerStep>(wParam));
    return 0;
}

LRESULT CDecryptProcessDlg::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    if (!m_working) return MyBaseWindow::OnClose(uMsg, wParam, lParam, bHandled);
    // The worker reports to this window: it stays until the worker's step has arrived.
    bHandled = true;
    return 0;
}
