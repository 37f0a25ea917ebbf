/*
 * Runs the update dialog: it shows the update information, downloads the installer on a worker
 * thread when asked, and starts it. The thread checks the download's signature and that the file
 * is a program for this system, records the new version, reports the download and starts the
 * installer itself. It talks to the window only through posted progress, failure and close
 * messages. m_stop is shared between the window thread and the worker; every way the dialog ends
 * goes through StopDownload, which sets that flag and joins the thread before the object can go.
 */
#include "dialogs/update/update_dlg.h"

#include <sys/stat.h>

#include "foundation/diagnostics/log.h"
#include "foundation/language/language_text.h"
#include "foundation/net/report_client.h"
#include "foundation/net/verified_download.h"
#include "foundation/settings/data_folders.h"
#include "foundation/settings/oem_branding.h"
#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/core/wait_cursor.h"
#include "platform/process/child_process.h"
#include "platform/text/utf.h"
#include "update/update.h"
#include "update/usable_installer.h"

using namespace DuiLib;

// These are bound to the update state, the report client and a detached start; the test
// constructor can pass others.
UpdateDlgActions DefaultUpdateDlgActions()
{
    UpdateDlgActions actions;
    actions.setHasNewInstaller = [] { theUpdate.SetHasNewInstaller(); };
    actions.saveDownloadedVersion = [] { theUpdate.SaveDownloadedVersion(); };
    actions.reportDownload = [] { theReportClient.SendAction(4, 0); };
    actions.startProgram = [](const std::wstring& path) { return StartDetachedProgram({WideToUtf8(path)}); };
    return actions;
}

CUpdateDlg::CUpdateDlg(HWND owner, std::wstring information, std::wstring installerPath, UpdateDlgActions actions)
    : m_owner(owner), m_information(std::move(information)), m_installerPath(std::move(installerPath)),
      m_actions(std::move(actions))
{
}

CUpdateDlg::CUpdateDlg(HWND owner)
    : CUpdateDlg(owner, theUpdate.GetInformation(), GetDataFilePath(kInstallerFileName))
{
}

// The download thread holds this pointer, so it is joined before the members go.
CUpdateDlg::~CUpdateDlg() { StopDownload(); }

// Each "<n>" mark adds 20 pixels. For example, "a<n>b<n>c" has 2 marks and gives 40. The search
// resumes 3 characters on, so a mark is never counted twice.
int CUpdateDlg::ContentHeight(const std::wstring& information)
{
    int marks = 0;
    for (std::size_t at = information.find(L"<n>"); at != std::wstring::npos; at = information.find(L"<n>", at + 3))
        ++marks;
    return 20 * marks;
}

void CUpdateDlg::InitWindow(TNotifyUI&)
{
    if (!theOemBranding.dlgBgImage.empty()) SetControlBkImage(L"DlgFrame", theOemBranding.dlgBgImage);
    if (CControlUI* content = m_pm.FindControl(L"updateContent")) {
        content->SetFixedHeight(ContentHeight(m_information));
        content->SetText(m_information);
    }
}

void CUpdateDlg::Notify(TNotifyUI& msg)
{
    MyBaseWindow::Notify(msg);
    if (msg.sType == L"click") OnClick(msg);
}

void CUpdateDlg::OnClick(TNotifyUI& msg)
{
    // A null sender gives an empty name, which matches no button.
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (name == L"btnUpdate") StartDownload();
    else if (name == L"btnInst") RunInstaller();
    else if (name == L"btnClose" || name == L"btnCancle") StopAndClose();
}

LRESULT CUpdateDlg::ResponseDefaultKeyEvent(WPARAM wParam) { return wParam == VK_ESCAPE ? 1 : 0; }

void CUpdateDlg::StartDownload()
{
    // A thread that ended but was never joined still blocks a second start.
    if (m_downloadThread.joinable()) return;
    if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tabMain"))) tab->SelectItem(1);
    ShowWindow(L"btnUpdate", false);
    // The stop flag is cleared and the progress window stored before the thread starts, since the
    // thread reads both.
    m_stop.store(false);
    m_progressWindow = m_hWnd;
    m_downloadThread = std::thread(&CUpdateDlg::DownloadThread, this, m_hWnd);
}

void CUpdateDlg::DownloadThread(HWND window)
{
    // Any earlier download is removed first, so a failed download leaves no old file behind.
    DeleteDownloadedFile(m_installerPath);
    const CUrlDownloader downloader{0, this};
    const HRESULT result = DownloadVerifiedFile(downloader, theOemBranding.GetInstallerUrl(), m_installerPath,
                                                kMaxInstallerBytes, &m_stop);
    // A verified file that is no Linux program is not kept either.
    if (result != S_OK || !OpenUsableInstaller(m_installerPath).ok()) {
        // The log line is written only when the download itself succeeded.
        if (result == S_OK) WriteLogLine(L"[update] The downloaded installer is no program for this system; deleted.");
        DeleteDownloadedFile(m_installerPath);
        ::PostMessage(window, WM_UPDATE_DLG_FAILED, 0, 0);
        return;
    }
    // The version and the report are recorded before the installer is started.
    m_actions.setHasNewInstaller();
    m_actions.saveDownloadedVersion();
    m_actions.reportDownload();
    // RunInstaller, from this thread: the start needs no window; the close is posted.
    const FileDescriptor file = OpenUsableInstaller(m_installerPath);
    if (file.ok()) {
        ::fchmod(file.get(), 0700);
        m_actions.startProgram(m_installerPath);
    }
    ::PostMessage(window, WM_CLOSE, 1, 0);
}

// Returning 1 asks the download to stop. For example, 512 of 2048 bytes gives 0.25, which is
// posted as 25; a total of 0 posts 0.
int CUpdateDlg::OnDownLoadProgress(int, int, int done, int total, int)
{
    if (m_stop.load()) return 1;
    const float share = total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 0.0f;
    ::PostMessage(m_progressWindow, WM_UPDATE_DLG_PROGRESS, static_cast<WPARAM>(static_cast<int>(share * 100.0f)), 0);
    return 0;
}

void CUpdateDlg::RunInstaller()
{
    // Checked again before it runs: the file may have changed since it was fetched.
    const FileDescriptor file = OpenUsableInstaller(m_installerPath);
    if (!file.ok()) {
        WriteLogLine(L"[update] The installer does not verify; deleted.");
        DeleteDownloadedFile(m_installerPath);
        ShowFailure();
        return;
    }
    ::fchmod(file.get(), 0700);
    m_actions.startProgram(m_installerPath);
    PostMessage(WM_CLOSE, 1);
}

void CUpdateDlg::ShowFailure()
{
    ShowWindow(L"progress", false);
    SetDlgItemTextW(L"Title", LoadLangString(L"DownloadErr", L"Message"));
}

// Returns at once when no thread was started; otherwise it shows a wait cursor while the join
// blocks.
void CUpdateDlg::StopDownload()
{
    if (!m_downloadThread.joinable()) return;
    const CWaitCursor wait;
    m_stop.store(true);
    m_downloadThread.join();
}

void CUpdateDlg::StopAndClose()
{
    StopDownload();
    Close(1);
}

// The worker's posted progress and failure messages are handled here, on the window's thread.
LRESULT CUpdateDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled)
{
    bHandled = false;
    if (uMsg == WM_UPDATE_DLG_PROGRESS) {
        SetProgressValue(L"progress", static_cast<int>(wParam));
        bHandled = true;
    } else if (uMsg == WM_UPDATE_DLG_FAILED) {
        ShowFailure();
        bHandled = true;
    }
    return 0;
}

LRESULT CUpdateDlg::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    // However the window closes, the thread ends first.
    StopDownload();
    return MyBaseWindow::OnClose(uMsg, wParam, lParam, bHandled);
}

void CUpdateDlg::OnFinalMessage(HWND hWnd)
{
    MyBaseWindow::OnFinalMessage(hWnd);
    // The dialog must be heap-allocated, and nothing may use it after its final message.
    delete this;
}
