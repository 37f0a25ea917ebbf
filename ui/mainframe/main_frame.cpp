// [SECTION] window and builder callback: construction, creation, the end of the window.
#include "ui/mainframe/main_frame.h"

#include "backup/decrypt/decrypt_drive.h"
#include "device/apple_device_session.h"
#include "device/driver_progress.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/app_settings.h"
#include "foundation/settings/window_messages.h"
#include "foundation/ui/message_dlg.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/label.h"
#include "platform/duilib/core/skin_manager.h"
#include "ui/lists/tree_list.h"
#include "ui/panels/result_panels.h"
#include "update/update.h"

using namespace DuiLib;

// Members are built in their declaration order, not this list's; m_decryptedCopy comes first of
// all. Without a decryptDrives part, a SystemDecryptDrives is used.
CMainFrame::CMainFrame(MainFrameParts parts)
    : m_mediaStore(this),
      m_resultStore(std::move(parts.resultStore)),
      m_backupRunner(std::move(parts.backupRunner)),
      m_scanManager(this, parts.scanLibraryPath),
      m_makePromptDialog(std::move(parts.makePromptDialog)),
      m_makeDriverJob(std::move(parts.makeDriverJob)),
      m_decryptDrives(parts.decryptDrives ? std::move(parts.decryptDrives)
                                          : std::make_shared<SystemDecryptDrives>()),
      m_dialogs(std::move(parts.dialogs)),
      m_deviceSilenceClock(std::move(parts.deviceSilenceClock)),
      m_connectHookInPlace(parts.connectHookInPlace)
{
    // A decrypted copy still on a drive was left by a run that crashed: no plaintext of it stays.
    DeleteDecryptWorkFolders(*m_decryptDrives);
    m_menuOwner.window = this;
    m_mediaViewers = std::move(parts.mediaViewers);
    m_toolbox = std::move(parts.toolbox);
    m_endBegins = std::move(parts.endBegins);
    m_decryptedCopyOutlivesWindow = parts.decryptedCopyOutlivesWindow;
    // A frame built without a resultStore part has no store, and the store is told of no owner.
    if (m_resultStore) m_resultStore->SetOwner(this);
}

CMainFrame::~CMainFrame()
{
    // Teardown runs in this order. The promotion installs stop, and the device callbacks are
    // unbound so the notification thread no longer reaches this object. Then the menu, the driver
    // job and the prompt dialog go before the scan is stopped.
    StopSiblingInstalls();
    BindDeviceCallbacks(nullptr);
    m_menu.reset();
    m_deviceManager.reset();
    m_promptDlg.reset();
    // A window that went without the close sequence still ends its scan before the scan
    // bridge goes; the scan thread only posts, so a plain wait cannot block on this thread.
    m_scanManager.Stop(1);
    m_scanManager.WaitScanEnd();
    // When the parts ask it, the copy is left to the program's copy remover at the window's end.
    // m_decryptedCopy is still the last member destroyed.
    if (m_decryptedCopyOutlivesWindow) m_decryptedCopy.Leave();
    // The frame's end also ends the message loop.
    PostQuitMessage(0);
}

CControlUI* CMainFrame::CreateControl(const wchar_t* pstrClass)
{
    // A null class name gets no control, as an unknown name does.
    if (pstrClass == nullptr) return nullptr;
    const std::wstring_view name = pstrClass;
    if (name == L"DeviceConnect") return new CDeviceConnectUI(&m_pm, nullptr);
    if (name == L"ScanResult") return new CScanResultUI(&m_pm, nullptr);
    if (name == L"TreeList") return new CTreeList(&m_pm);
    return nullptr;
}

LRESULT CMainFrame::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    // An empty tool path means the backup tool was not found. With a nonzero GetIMobile(), the
    // install is posted so that it runs once the window exists; otherwise a box asks.
    if (m_backupRunner && m_backupRunner->GetToolPath().empty()) {
        if (theUpdate.GetIMobile() != 0) {
            PostMessage(WM_DRIVER_INSTALL);
        } else {
            CMessageDlg box(LoadLangString(L"NoInstalliTunes", L"UI"), L"", 0, true);
            box.SetShowDownload(true);
            if (box.Create(m_hWnd, L"", kDialogStyle, 0, 0, 0, 0, 0) != nullptr) {
                box.CenterWindow();
                box.ShowModal();
            }
            // Its download button installs the device support, and the program goes on.
            if (box.GetResult() == kAnswerYes) {
                PostMessage(WM_DEVICE_SOFTWARE);
            } else if (GetITunesSetting()) {
                PostQuitMessage(0);
                return 0;
            }
        }
    }
    // The worker handle is set before the callbacks and the backup sink are bound, so a report
    // that comes at once has a window to post to.
    m_workerWindow = m_hWnd;
    BindDeviceCallbacks(this);
    SubscribeDeviceNotifications();
    if (m_backupRunner) m_backupRunner->SetProgressSink(this);
    // The check runs kEncryptionLeftOffMs (3000 ms) later. It only runs when the record names a
    // device whose encryption stayed off, or could not be read.
    if (m_backupRunner && (!m_backupRunner->EncryptionOffWithoutPassword().empty() ||
                           !m_backupRunner->UnreadableEncryptionRecord().empty()))
        DuiLib::SetTimer(m_hWnd, kEncryptionLeftOffTimer, kEncryptionLeftOffMs);
    LRESULT result = MyBaseWindow::OnCreate(uMsg, wParam, lParam, bHandled);
    // The window's fonts are the shared list of the skin.
    CSkinManager::ReloadFont(L"Default.xml", &m_pm);
    return result;
}

LRESULT CMainFrame::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    // The end is announced before anything is unbound.
    if (m_endBegins) m_endBegins();
    // No device callback or worker reaches the window from here on.
    BindDeviceCallbacks(nullptr);
    // With this null, GetScanWindow gives the workers no window to post to.
    m_workerWindow = nullptr;
    // A pending wait for a device's removal would otherwise fire its timer into a window that is
    // going.
    StopAwaitingRemoval();
    DuiLib::KillTimer(m_hWnd, kEncryptionLeftOffTimer);
    m_toolbox.reset();
    return MyBaseWindow::OnDestroy(uMsg, wParam, lParam, bHandled);
}

void CMainFrame::OnFinalMessage(HWND hWnd)
{
    MyBaseWindow::OnFinalMessage(hWnd);
    // The object deletes itself; nothing may touch a member after this line.
    delete this;
}

void CMainFrame::OnDroppedMessage(UINT msg, WPARAM wParam, LPARAM)
{
    // Each message is matched with the payload type its wParam carries, so an unhandled post's
    // payload is still taken. Download and install progress share DriverProgressInfo; other
    // messages carry none here.
    switch (msg) {
    case WM_DEVICE_INFO: TakePayload<DeviceConnectInfo>(wParam); break;
    case WM_SCAN_PROGRESS: TakePayload<ScanProgressInfo>(wParam); break;
    case WM_OPEN_FAILED: TakePayload<std::wstring>(wParam); break;
    case WM_DRIVER_DOWNLOAD_PROGRESS:
    case WM_DRIVER_INSTALL_PROGRESS: TakePayload<DriverProgressInfo>(wParam); break;
    default: break;
    }
}

CControlUI* CMainFrame::Find(const wchar_t* name) const { return m_pm.FindControl(name); }

void CMainFrame::SetVisible(const wchar_t* name, bool visible)
{
    if (CControlUI* control = Find(name)) control->SetVisible(visible);
}

void CMainFrame::SetText(const wchar_t* name, const std::wstring& text)
{
    // A plain text ends the control's language key, so a later language switch leaves it alone.
    m_languageTexts.erase(name);
    if (CControlUI* control = Find(name)) control->SetText(text);
}

void CMainFrame::SetLanguageText(const wchar_t* name, const wchar_t* key)
{
    SetText(name, LoadLangString(key, L"UI"));
    // The key is stored after SetText, because SetText erases it.
    m_languageTexts[name] = key;
}

void CMainFrame::SetChecked(const wchar_t* name, bool checked)
{
    CControlUI* control = Find(name);
    // Controls that are not options answer GetInterface with null and are left unchanged.
    auto* option = control != nullptr ? static_cast<COptionUI*>(control->GetInterface(L"Option")) : nullptr;
    if (option != nullptr) option->Selected(checked, false);
}
