// [SECTION] dialogs: the dialogs the menu, the window messages and the road open, through
// the window's dialog parts.
#include "ui/mainframe/main_frame.h"

#include <utility>

#include "platform/duilib/controls/attribute_values.h"
#include "platform/duilib/controls/button.h"
#include "foundation/diagnostics/log.h"
#include "update/update.h"

bool CMainFrame::OnDialogMenuEntry(const std::wstring& entry)
{
    const std::function<void(HWND)>* dialog = nullptr;
    if (DuiLib::EqualsNoCase(entry, L"menuSetting")) dialog = &m_dialogs.settings;
    else if (DuiLib::EqualsNoCase(entry, L"menuFeedback")) dialog = &m_dialogs.feedback;
    else if (DuiLib::EqualsNoCase(entry, L"menuAbout")) dialog = &m_dialogs.about;
    if (dialog == nullptr) return false;
    if (*dialog) (*dialog)(m_hWnd);
    return true;
}

void CMainFrame::OnUpdateFound()
{
    SayWhenFree([this] {
        if (m_dialogs.updateFound) m_dialogs.updateFound(m_hWnd);
    });
}

void CMainFrame::ShowBackupError(std::int32_t errorCode, WPARAM failure)
{
    WriteLogLine(L"[Backup]: the backup ended with error %d (%d)", errorCode, static_cast<int>(failure));
    SayWhenFree([this, errorCode, failure] {
        if (m_dialogs.backupError) m_dialogs.backupError(m_hWnd, errorCode, failure);
    });
}

void CMainFrame::ShowConnectPrompt()
{
    if (m_dialogs.connectPrompt) m_dialogs.connectPrompt(m_hWnd);
}

void CMainFrame::AskExportFormat()
{
    if (m_dialogs.exportConfirm) m_dialogs.exportConfirm(m_hWnd);
}

bool CMainFrame::OfferEarlierBackup()
{
    // "Back up again" asked for a new backup already.
    if (m_mode == kModeDevice && std::exchange(m_newBackupAsked, false)) return true;
    if (m_backupDone || theUpdate.GetScanTip() == 0 || !m_dialogs.scanTip) return true;
    const std::wstring root =
        m_dialogs.findEarlierBackup ? m_dialogs.findEarlierBackup(m_device.UniqueDeviceID) : std::wstring();
    if (m_mode != kModeDevice || root.empty()) return true;
    const void* device = m_connectedDevice.load();
    const std::int32_t result = m_dialogs.scanTip(m_hWnd, m_scanTipWindow);
    m_scanTipWindow = nullptr;
    // Unplugged while the question was open: its answer is about a device that is gone.
    if (result == 0 || device == nullptr || m_connectedDevice.load() != device) return false;
    if (result == 2) {
        m_scanningEarlierBackup = true;
        // The earlier backup takes the place of the one opened before, and of its decrypted copy.
        m_decryptedCopy.Delete();
        m_backup.CopyFrom(m_device, true);
        m_backup.backupRoot = root.back() == L'/' ? root : root + L"/";
        m_backup.backupFolder = m_backup.backupRoot + m_device.UniqueDeviceID + L"/";
        // Checked, its "selectchanged" arrives at once and switches to the local backup.
        if (auto* option = dynamic_cast<DuiLib::COptionUI*>(m_pm.FindControl(L"iTunes-Recovery")))
            option->Selected(true);
    }
    return true;
}
