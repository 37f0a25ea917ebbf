// [SECTION] messages and the backup sink: what the workers' window messages do to the
// window, and the backup runner's reports.
#include "ui/mainframe/main_frame.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <utility>

#include "backup/prompt/prompt_dlg.h"
#include "backup/runner/backup_questions.h"
#include "device/apple_device_session.h"
#include "device/device_facts.h"
#include "device/driver_progress.h"
#include "foundation/diagnostics/log.h"
#include "foundation/language/language_text.h"
#include "foundation/language/message_keys.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/settings/window_messages.h"
#include "foundation/system/os_version.h"
#include "foundation/text/format_arguments.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/message_dlg.h"
#include "platform/duilib/controls/progress.h"
#include "platform/text/utf.h"
#include "ui/mainframe/road/device_texts.h"
#include "update/update.h"

using namespace DuiLib;

namespace {

// The system names that count as "Windows 7 or older" (none of this platform's does).
bool IsWindows7OrOlder(const std::wstring& name)
{
    for (const wchar_t* old : {L"WindowsXP", L"Windows2000", L"Windows2003", L"Vista", L"Windows7"})
        if (name == old) return true;
    return false;
}

// The "Message" text of the key with the manifest's file name.
std::wstring FileListText(const wchar_t* key, const std::string& manifestName)
{
    const std::wstring name = Utf8ToWide(manifestName);
    return FormatWithArguments(LoadLangString(key, L"Message"), {std::wstring_view(name)});
}


}  // namespace

void CMainFrame::OnBackupFinished() { ::PostMessage(m_workerWindow.load(), WM_BACKUP_DONE, 0, kBackupDone); }

void CMainFrame::OnBackupProgress(float percent, int phase)
{
    ::PostMessage(m_workerWindow.load(), WM_BACKUP_PROGRESS, static_cast<WPARAM>(phase), static_cast<LPARAM>(percent));
}

LRESULT CMainFrame::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    // The library goes on with its own handling of every message (none of it does anything
    // for these numbers).
    bHandled = false;
    switch (uMsg) {
    case WM_SAY_IN_TURN:
        // The backup's own boxes and pages wait for their turn as the window's notices do.
        if (auto* say = reinterpret_cast<std::function<void()>*>(lParam)) SayWhenFree(std::move(*say));
        bHandled = true;
        return 1;
    case WM_BACKUP_PROGRESS: OnBackupProgressMessage(static_cast<int>(wParam), static_cast<int>(lParam)); break;
    case WM_BACKUP_DONE: OnBackupDone(wParam, lParam); break;
    case WM_MANIFEST_PROGRESS:
        SetLanguageText(L"backupProgressText", L"TitleAnalysing");
        SetProgressValue(L"backupProgress", static_cast<int>(lParam));
        SetText(L"backupProgressTime", L"");
        break;
    case WM_MANIFEST_PARSED: OnManifestParsed(wParam != 0, lParam != 0); break;
    case WM_SCAN_PROGRESS: OnScanProgress(TakePayload<ScanProgressInfo>(wParam)); break;
    case WM_SCAN_DATA: OnScanResult(static_cast<std::uint32_t>(wParam), reinterpret_cast<void*>(lParam)); break;
    case WM_DRIVER_INSTALL: OnDriverInstall(false); break;
    case WM_DRIVER_INSTALL_SUPPORT: OnDriverInstall(true); break;
    case WM_DRIVER_DOWNLOAD_PROGRESS:
    case WM_DRIVER_INSTALL_PROGRESS:
        if (std::unique_ptr<DriverProgressInfo> info = TakePayload<DriverProgressInfo>(wParam)) {
            SetProgressValue(L"drviceProgress", info->percent);
            if (info->textKey != nullptr) SetLanguageText(L"drviceProgressText", info->textKey);
            else SetText(L"drviceProgressText", info->text);
        }
        break;
    case WM_DRIVER_DONE: OnDriverDone(wParam != 0); break;
    case WM_DEVICE_SOFTWARE: OnDeviceSoftware(); break;
    case WM_OPEN_FAILED:
        if (const std::unique_ptr<std::wstring> folder = TakePayload<std::wstring>(wParam)) OnOpenFailed(*folder);
        break;
    case WM_DEVICE_RESUBSCRIBE:
        if (m_connectedDevice.load() == nullptr) SubscribeDeviceNotifications();
        break;
    case WM_BACKUP_STALLED: ShowPromptPage(5, true, 0, 0); break;
    case WM_LOG_ERROR: WriteLogLine(L"[Error]:%d\r\n", static_cast<int>(wParam)); break;
    case WM_DISK_FULL:
        if (!m_recovering) SayWhenFree([this] { ShowEncodedError(std::string(EncodedDiskNoSpace), m_hWnd); });
        break;
    case WM_DEVICE_READING:
        m_devicesBeingRead.insert(reinterpret_cast<void*>(wParam));
        ShowConnectTexts();
        break;
    case WM_DEVICE_INFO: OnDeviceInfo(wParam, lParam == kDeviceIdOnly); break;
    case WM_DEVICE_REMOVED: OnDeviceRemoved(reinterpret_cast<void*>(wParam)); break;
    case WM_ENCRYPTION_STATE: FollowEncryptionState(); break;
    case WM_DEVICE_NOT_READY:
        if (lParam == kBackupOldSystemOpenFailed) ShowPromptPage(1, true, 0, 0);
        break;
    case WM_THUMB_READY: OnThumbReady(reinterpret_cast<HeicPreviewJob*>(wParam)); break;
    case ::WM_MENU_COMMAND: OnMenuCommand(reinterpret_cast<MenuCmd*>(wParam)); break;
    case WM_UPDATE_FOUND: OnUpdateFound(); break;
    case WM_TOOLBOX_READY: OnToolboxReady(); break;
    case WM_REFILTER: OnRefilter(); break;
    case WM_SEARCH_DONE: OnSearchDone(static_cast<std::uint32_t>(wParam)); break;
    case WM_HEAD_IMAGE_READY: OnHeadImageReady(reinterpret_cast<const HeadImageJob*>(wParam)); break;
    // A box or dialog over the window has ended: a notice that waited for it may show.
    case WM_CANCELMODE: OfferNoticeTurn(); break;
    case WM_TIMER:
        if (wParam == kAwaitRemovalTimer) OnAwaitRemovalTimer();
        if (wParam == kEncryptionLeftOffTimer) NoticeEncryptionLeftOff();
        break;
    default: break;
    }
    return 0;
}

void CMainFrame::OnBackupProgressMessage(int phase, int percent)
{
    if (phase == 1 || phase == 2) {
        SetLanguageText(L"backupProgressText", phase == 1 ? L"TitleBackupChecking" : L"TitleBackupMoving");
    } else {
        // Named: the note under it may speak of another device.
        const std::wstring device = NoticeDeviceName(theCurrentDevice.UniqueDeviceID, theCurrentDevice.DeviceName);
        SetText(L"backupProgressText", FormatWithArguments(LoadLangString(L"TitleBackuping", L"UI"), {std::wstring_view(device)}));
    }
    SetProgressValue(L"backupProgress", percent);
    const int remainTime = theUpdate.GetRemainTime();
    SetVisible(L"backupProgressTime", remainTime != 0);
    if (remainTime != 1) return;
    // One clock for the process, started by the first report and again by every report of
    // 0 or 1 percent (a backup starting).
    static std::int64_t start = static_cast<std::int64_t>(std::time(nullptr));
    if (percent == 0 || percent == 1) {
        start = static_cast<std::int64_t>(std::time(nullptr));
        return;
    }
    const std::wstring left = FormatRemainingTime(static_cast<float>(percent), 100, start);
    SetText(L"backupProgressTime", FormatWithArguments(LoadLangString(L"RemainTime", L"UI"), {std::wstring_view(left)}));
}

void CMainFrame::OnBackupDone(WPARAM wParam, LPARAM status)
{
    const bool due = std::exchange(m_backupReportDue, false);
    // The devices still here whose encryption waits since an earlier unplug get it back now;
    // the backed-up one, after the lost connection of its backup, only once it is seen to stay.
    const bool connectionLost = status != kBackupNoDiskSpace && wParam == kBackupFailureConnectionLost;
    SeeToAttachedDevicesEncryption(due && connectionLost ? theCurrentDevice.UniqueDeviceID : std::wstring());
    // The report comes once the backup settled the device's encryption.
    FollowEncryptionState();
    // The prompts of a device's facts come without a backup; any other report of a backup
    // given up at its device's unplug says nothing more (that unplug was told).
    if (!due && status != kBackupLockdownRefused && status != kBackupOldSystemOpenFailed) {
        WriteLogLine(L"[Backup]: the report of a backup given up: %d", static_cast<int>(status));
        return;
    }
    if (status == kBackupDone) {
        SetVisible(L"backupiTunesGif", false);
        SetVisible(L"backupProgress", true);
        SetProgressValue(L"backupProgress", 0);
        SetVisible(L"backupTipText", false);
        m_manifestParser.StartParse(m_hWnd);
        return;
    }
    // The start page before any box: a box's device support button shows the install page,
    // which stays over it.
    ShowStartPage();
    switch (status) {
    case kBackupMoreThanOneDevice:
        SayWhenFree([this] { ShowEncodedError(std::string(EncodedTooMuchDevices), m_hWnd); });
        break;
    case kBackupLockdownRefused: ShowPromptPage(1, true, 0, 0); break;
    case kBackupNoDiskSpace: ShowPromptPage(2, true, static_cast<std::uint32_t>(wParam), 0); break;
    case kBackupOldSystemOpenFailed: ShowPromptPage(4, true, 0, 0); break;
    case kBackupEncryptionNotRecorded: break;  // the runner said why
    default:
        if (m_connectedDevice.load() == nullptr) {
            NoticeDisconnect();
        } else if (status == kBackupNoPassword) {
            SayWhenFree([this] {
                ShowMessageText(m_hWnd, FormatWithArguments(LoadLangString(L"BackupIsEncrypted", L"UI"), {}), L"", 0, false);
            });
        } else if (wParam == kBackupFailureConnectionLost) {
            AwaitRemoval(static_cast<std::int32_t>(status));
        } else {
            ShowBackupError(static_cast<std::int32_t>(status), wParam);
        }
        break;
    }
}

void CMainFrame::AwaitRemoval(std::int32_t status)
{
    // The connection is lost the moment a device is unplugged, and its removal may be heard
    // of a moment later: the removal, when it comes, is what is told.
    m_lostConnectionStatus = status;
    m_lostConnectionDevice = theCurrentDevice.UniqueDeviceID;
    DuiLib::SetTimer(m_hWnd, kAwaitRemovalTimer, kAwaitRemovalMs);
}

void CMainFrame::StopAwaitingRemoval()
{
    if (!m_lostConnectionStatus) return;
    m_lostConnectionStatus.reset();
    DuiLib::KillTimer(m_hWnd, kAwaitRemovalTimer);
}

void CMainFrame::OnAwaitRemovalTimer()
{
    const std::optional<std::int32_t> status = m_lostConnectionStatus;
    StopAwaitingRemoval();
    if (!status) return;
    // The device stayed: the lost connection is told, and an unplug heard of next says
    // nothing more.
    SeeToAttachedDevicesEncryption();
    FollowEncryptionState();
    m_disconnectNoticed = true;
    ShowBackupError(*status, kBackupFailureConnectionLost);
}

void CMainFrame::SeeToAttachedDevicesEncryption(const std::wstring& except)
{
    if (!m_backupRunner) return;
    for (const auto& [device, udid] : m_attachedDevices) {
        if (udid == except || (m_lostConnectionStatus && udid == m_lostConnectionDevice)) continue;
        // The runner does nothing for a device that nothing waits for, or that is seen to already.
        m_backupRunner->RestoreEncryption(m_hWnd, udid);
    }
}

bool CMainFrame::IsAttached(const std::wstring& uniqueDeviceId) const
{
    return std::any_of(m_attachedDevices.begin(), m_attachedDevices.end(),
                       [&](const auto& attached) { return attached.second == uniqueDeviceId; });
}

void CMainFrame::NoticeEncryptionLeftOff()
{
    DuiLib::KillTimer(m_hWnd, kEncryptionLeftOffTimer);
    if (!m_backupRunner) return;
    const std::wstring title = LoadLangString(L"EncryptionOffTitle", L"UI");
    if (const std::wstring record = m_backupRunner->UnreadableEncryptionRecord(); !record.empty()) {
        const std::wstring text = FormatWithArguments(LoadLangString(L"EncryptionRecordUnreadableAtStart", L"Message"),
                                                      {std::wstring_view(IsolatedPath(record))});
        SayWhenFree([this, text, title] { ShowMessageText(m_hWnd, text, title, kMessageWarning, false); });
    }
    for (const auto& [udid, device] : m_backupRunner->EncryptionOffWithoutPassword()) {
        if (IsAttached(udid)) continue;
        const std::wstring name = NoticeDeviceName(udid, device.name);
        const std::wstring text = EncryptionOffSinceText(name, device.since) + L" " +
                                  FormatWithArguments(LoadLangString(L"EncryptionOffConnect", L"Message"), {std::wstring_view(name)});
        SayWhenFree([this, text, title, id = udid] {
            // Connected meanwhile: it is asked for a new password instead.
            if (IsAttached(id)) return;
            ShowMessageText(m_hWnd, text, title, kMessageWarning, false);
        });
    }
}

void CMainFrame::FollowEncryptionState()
{
    if (m_quitQuestion != nullptr) SetCloseQuestionWarning(m_quitQuestion, CloseWarning());
    if (m_disconnectNotice != nullptr) ChangeBoxMessage(m_disconnectNotice, DisconnectNoticeText(), kMessageError);
    ShowEncryptionStateNotes();
}

std::wstring CMainFrame::RecordedName(const std::wstring& uniqueDeviceId) const
{
    if (!m_backupRunner) return {};
    const auto devices = m_backupRunner->EncryptionMayBeOff();
    const auto device = devices.find(uniqueDeviceId);
    return device != devices.end() ? device->second.name : std::wstring();
}

std::wstring CMainFrame::EncryptionNoticeName(const std::wstring& uniqueDeviceId) const
{
    std::wstring name = RecordedName(uniqueDeviceId);
    if (name.empty() && uniqueDeviceId == theCurrentDevice.UniqueDeviceID) name = theCurrentDevice.DeviceName;
    return NoticeDeviceName(uniqueDeviceId, name);
}

std::wstring CMainFrame::EncryptionStateNote(const std::wstring& uniqueDeviceId) const
{
    if (!m_backupRunner) return {};
    const RunWait wait = m_backupRunner->WaitOf(uniqueDeviceId);
    const auto said = [&](const wchar_t* key) {
        return FormatWithArguments(LoadLangString(key, L"UI"), {std::wstring_view(EncryptionNoticeName(uniqueDeviceId))});
    };
    // The device waits for its passcode whichever run asked it to switch back on.
    if (wait == RunWait::kOwner) return said(L"EncryptionWaitsPasscode");
    if (wait == RunWait::kOwnerLong) return said(L"EncryptionPasscodeOrNoAnswer");
    if (wait == RunWait::kNoAnswer) return said(L"EncryptionNoAnswer");
    const bool backedUp = m_backupReportDue && uniqueDeviceId == theCurrentDevice.UniqueDeviceID;
    if (backedUp && wait == RunWait::kTurn) return said(L"BackupWaitsTurn");
    if (m_backupRunner->SwitchesOn(uniqueDeviceId)) return said(L"EncryptionSwitchingOn");
    return {};
}

void CMainFrame::ShowEncryptionStateNotes()
{
    std::wstring note;
    for (const auto& [device, udid] : m_attachedDevices) {
        const std::wstring said = EncryptionStateNote(udid);
        if (said.empty()) continue;
        if (!note.empty()) note += L" ";
        note += said;
    }
    for (const wchar_t* name : {L"encryptionStateNote", L"backupEncryptionNote"}) {
        SetText(name, note);
        SetVisible(name, !note.empty());
    }
}

std::wstring CMainFrame::DisconnectNoticeText() const
{
    // Only what holds for the device that went: its encryption may be off (never known to be,
    // since it left), and its return switches it on only when the program holds its password.
    // It is named: another device may still be connected, and the notice shows over its page.
    const EncryptionOutlook outlook =
        m_backupRunner ? m_backupRunner->EncryptionOutlookOf(m_disconnectedDevice) : EncryptionOutlook::kOn;
    const auto said = [&](const wchar_t* key) {
        return FormatWithArguments(LoadLangString(key, L"Message"),
                                   {std::wstring_view(EncryptionNoticeName(m_disconnectedDevice))});
    };
    switch (outlook) {
    case EncryptionOutlook::kBackOnAtReturn: return said(L"ConnectErrorEncryptionOff");
    case EncryptionOutlook::kNewPasswordAtReturn: return said(L"ConnectErrorEncryptionOffAsk");
    case EncryptionOutlook::kMayStayOff: return said(L"ConnectErrorEncryptionOffLeft");
    case EncryptionOutlook::kOn: break;
    }
    return LoadLangString(L"ConnectError", L"Message");
}

void CMainFrame::OnManifestParsed(bool encrypted, bool succeeded)
{
    if (succeeded) {
        m_scanCancelled = false;
        m_skippedTypes = 0;
        m_missingFiles.clear();
        m_partialTypes = 0;
        m_damagedTypes = 0;
        SelectTabPage(1, L"tabMain");
        SelectTabPage(0, L"tabScanResult");
        BuildDataTypeTree(true);
        if (m_mode == kModeDevice) m_backupDone = true;
        m_scanManager.Start();
        // Damaged part-way: the files listed before the damage are scanned all the same.
        if (m_manifestParser.LastReadError().kind == ManifestReadError::Kind::kDamaged) {
            SayWhenFree([this, text = FileListText(L"BackupFileListPartial", m_manifestParser.ManifestName())] {
                ShowMessageText(m_hWnd, text, LoadLangString(L"Title", L"Message"), kMessageWarning, false);
            });
        }
        return;
    }
    SayWhenFree([this, encrypted] { SayManifestFailed(encrypted); });
}

void CMainFrame::SayManifestFailed(bool encrypted)
{
    if (!encrypted && OfferDecryptAgain()) return;
    if (encrypted) {
        ShowMessageText(m_hWnd, LoadLangString(L"IsEncrypted", L"UI"), L"", 0, true);
    } else if (const ManifestReadError::Kind why = m_manifestParser.LastReadError().kind;
               why == ManifestReadError::Kind::kNone) {
        ShowEncodedError(std::string(EncodedAnalyseError), m_hWnd);
    } else {
        // Which part of the backup failed, and whether it is damaged or only out of reach.
        const wchar_t* key =
            why == ManifestReadError::Kind::kUnreadable ? L"BackupFileListUnreadable" : L"BackupFileListDamaged";
        ShowMessageText(m_hWnd, FileListText(key, m_manifestParser.ManifestName()),
                        LoadLangString(L"Title", L"Message"), kMessageError, false);
    }
    if (m_mode == kModeDevice) {
        ShowStartPage();
        return;
    }
    // Scanning this backup again would only fail again: back to the list, to choose another.
    // A decrypted copy of it is of no more use.
    m_decryptedCopy.Delete();
    SelectTabPage(0, L"tabMain");
    SetVisible(L"RecoverySource", true);
    ShowBackupList();
    SetChecked(L"iPhone-Selected", false);
    SetChecked(L"iTunes-Selected", true);
}

std::wstring CMainFrame::FolderNotOpenedText(const std::wstring& folder)
{
    // Seen when the opener has given up: a folder gone since is not said to be there.
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::path(WideToUtf8(folder)), error))
        return LoadLangString(L"OpenFolderGone", L"Message");
    return LoadLangString(L"OpenFolderFailed", L"Message") + L"\n" + folder;
}

void CMainFrame::OnOpenFailed(const std::wstring& folder)
{
    // Two facts of one export, said in its one box.
    if (m_logSavedBox.box != nullptr && folder == m_logSavedBox.folder) {
        ChangeBoxMessage(m_logSavedBox.box, m_logSavedBox.text + L"\n" + FolderNotOpenedText(folder), kMessageWarning);
        return;
    }
    SayWhenFree([this, folder] { SayFolderNotOpened(folder); });
}

void CMainFrame::SayFolderNotOpened(const std::wstring& folder)
{
    ShowMessageText(m_hWnd, FolderNotOpenedText(folder), LoadLangString(L"Title", L"Message"), kMessageWarning, false);
}

void CMainFrame::OnDriverInstall(bool support)
{
    SelectTabPage(5, L"tabBackup");
    SetVisible(L"LayDrviceInstall", true);
    SetVisible(L"LayDrviceNoInstall", false);
    m_deviceManager.reset();
    if (!m_makeDriverJob) return;
    m_deviceManager = m_makeDriverJob();
    if (!m_deviceManager) return;
    if (support) m_deviceManager->StartSupportInstall(m_hWnd);
    else m_deviceManager->StartDriverInstall(m_hWnd);
}

void CMainFrame::OnDeviceSoftware()
{
    if (!m_makeDriverJob) return;
    const std::unique_ptr<IDriverJob> check = m_makeDriverJob();
    if (!check) return;
    if (!check->IsSupportInstalled()) return OnDriverInstall(false);
    SayDeviceSupportInstalled();
}

void CMainFrame::OnDriverDone(bool succeeded)
{
    if (!succeeded) {
        SetVisible(L"LayDrviceInstall", false);
        SetVisible(L"LayDrviceNoInstall", true);
        SayWhenFree([this] { ShowEncodedError(std::string(EncodedDriverInstallFailed), m_hWnd); });
        return;
    }
    if (m_backupRunner) m_backupRunner->FindAppleBackupTool();
    if (m_backupRunner && m_backupRunner->GetToolPath().empty()) {
        ShowPromptPage(0, true, 0, 0);
        SetVisible(L"btnDrivceOnline", true);
        return;
    }
    SetVisible(L"btnDrivceOnline", false);
    SelectTabPage(0, L"tabMain");
    SelectTabPage(0, L"tabBackup");
    SubscribeDeviceNotifications();
    SayDeviceSupportInstalled();
}

void CMainFrame::SayDeviceSupportInstalled()
{
    SayWhenFree([this] {
        const std::wstring what = LoadLangString(L"DeviceSupportInstalled", L"UI");
        ShowMessageText(m_hWnd, what, LoadLangString(L"Title", L"Message"), kMessageInformation, false);
    });
}

void CMainFrame::OnDeviceInfo(WPARAM payload, bool idOnly)
{
    std::unique_ptr<DeviceConnectInfo> record = TakePayload<DeviceConnectInfo>(payload);
    if (!record) return;
    // Read: the start page says what came of it.
    m_devicesBeingRead.erase(record->device);
    if (record->result == 0 && record->device == m_silentDevice.device) m_silentDevice = {};
    ShowConnectTexts();
    // Announced again (another device went, or the window subscribed again): nothing new arrived.
    const bool again = record->device != nullptr && m_attachedDevices.contains(record->device);
    if (record->result == 0 && record->device != nullptr && !record->UniqueDeviceID.empty())
        m_attachedDevices[record->device] = record->UniqueDeviceID;
    if (NoteArrivalBesideAnother(*record, idOnly)) {
        SeeToAttachedDevicesEncryption();
        ShowEncryptionStateNotes();
        return;
    }
    if (!again) {
        // A device is here: the notice that one went has nothing more to say.
        if (m_disconnectNotice != nullptr) ::PostMessage(m_disconnectNotice, WM_CLOSE, 0, 0);
        m_waitingNotices.Drop(NoticeLapse::kWhenDeviceArrives);
    }
    if (record->result == 0) {
        m_device.CopyFrom(*record, false);
        m_connectedDevice = m_device.device;
        m_refusedDevice = nullptr;
        m_disconnectNoticed = false;
        // Back after an unplug in the middle of its backup: its encryption first.
        SeeToAttachedDevicesEncryption();
        FollowEncryptionState();
        if (m_mode == kModeDevice) ShowDataTypePage();
        return;
    }
    if (m_mode != kModeDevice) return;
    if (record->result == kDeviceFactsUnheld) {
        // The program as built can end no connection to a device: said as at a start without
        // the device library, which a reinstall mends.
        SayWhenFree([this] { ShowEncodedError(std::string(EncodedLowOS), m_hWnd); });
        return;
    }
    if (record->result == kDeviceFactsNoAnswer) {
        // Its page goes when it is unplugged, and that unplug is told.
        m_refusedDevice = record->device;
        m_disconnectNoticed = false;
        // Said by the start page too, after its notice is closed, until it answers or goes. It
        // answered nothing, but the record of its encryption may know its name.
        m_silentDevice = {record->device, record->UniqueDeviceID, RecordedName(record->UniqueDeviceID)};
        ShowConnectTexts();
        ShowStartPage();
        const std::wstring& name = m_silentDevice.name;
        ShowPromptPage(kPromptDeviceNoAnswer, true, 0, 0, name.empty() ? record->UniqueDeviceID : name);
        return;
    }
    LPARAM prompt = 0;
    if (record->result == -21) {
        prompt = kBackupLockdownRefused;
    } else if (record->result == -2) {
        if (IsWindows7OrOlder(GetWindowsVersionString())) prompt = kBackupOldSystemOpenFailed;
        else if (GetNewDriveFlag()) prompt = kBackupLockdownRefused;
        else PostMessage(WM_DRIVER_INSTALL_SUPPORT);
    }
    if (prompt == 0) return;
    // Its prompt goes when it is unplugged, and that unplug is told.
    m_refusedDevice = record->device;
    m_disconnectNoticed = false;
    PostMessage(WM_BACKUP_DONE, 0, prompt);
}

bool CMainFrame::NoteArrivalBesideAnother(const DeviceConnectInfo& arrived, bool idOnly)
{
    const bool otherBackupRuns =
        m_backupReportDue && m_mode == kModeDevice && arrived.UniqueDeviceID != theCurrentDevice.UniqueDeviceID;
    // The window stays with the device being backed up; one whose encryption may be off is
    // switched back on beside that backup, and the running page names it meanwhile.
    return otherBackupRuns || (idOnly && m_connectedDevice.load() != nullptr);
}

void CMainFrame::OnDeviceRemoved(void* device)
{
    void* const shown = m_connectedDevice.load();
    void* const going = device != nullptr ? device : shown;
    // Neither read nor silent any longer.
    m_devicesBeingRead.erase(going);
    if (m_silentDevice.device == going) m_silentDevice = {};
    ShowConnectTexts();
    const auto attached = m_attachedDevices.find(going);
    std::wstring gone;
    if (attached != m_attachedDevices.end()) {
        gone = attached->second;
        m_attachedDevices.erase(attached);
    }
    if (device != nullptr && device != shown && device != m_refusedDevice.load()) {
        if (!gone.empty()) OnOtherDeviceRemoved(gone);
        return;
    }
    m_connectedDevice = nullptr;
    m_refusedDevice = nullptr;
    m_newBackupAsked = false;
    CloseDeviceDialogs();
    // A backup that lost its connection to this unplug is told as the unplug.
    StopAwaitingRemoval();
    FollowEncryptionState();
    if (m_mode == kModeDevice) m_backupReportDue = false;
    // The devices still attached are seen to, and read again: one of them may be alone now,
    // and the window shows it.
    SeeToAttachedDevicesEncryption();
    if (!m_attachedDevices.empty()) SubscribeDeviceNotifications();
    if (m_resultPage != -1 || m_mode != kModeDevice) return;
    ShowStartPage();
    NoticeDisconnect();
}

void CMainFrame::OnOtherDeviceRemoved(const std::wstring& uniqueDeviceId)
{
    // What is asked of it or waits for it ends; it is seen to at its return.
    if (m_backupRunner) m_backupRunner->DeviceRemoved(uniqueDeviceId);
    SeeToAttachedDevicesEncryption();
    FollowEncryptionState();
}

void CMainFrame::CloseDeviceDialogs()
{
    if (m_scanTipWindow != nullptr) ::PostMessage(m_scanTipWindow, WM_CLOSE, 0, 0);
    // Every page but the missing backup tool's is about the device or its backup.
    if (m_promptDlg && m_promptPage != kPromptToolMissing)
        ::SendMessage(m_promptDlg->GetHWND(), WM_PROMPT_CLOSE, 0, 0);
    // The password page and the wrong-password box; a password typed after the unplug
    // could only be dropped.
    if (m_backupRunner) m_backupRunner->DeviceRemoved(m_device.UniqueDeviceID);
    m_waitingNotices.Drop(NoticeLapse::kWhenDeviceGoes);
}

void CMainFrame::NoticeDisconnect()
{
    // Set first: the box's own message loop may hear of the same unplug again.
    if (std::exchange(m_disconnectNoticed, true)) return;
    SayWhenFree(
        [this, device = m_device.UniqueDeviceID] {
            m_disconnectedDevice = device;
            ShowEncodedError(std::string(EncodedConnectError), m_hWnd, [this](HWND box) {
                m_disconnectNotice = box;
                // An encrypted device's backup cut off by the unplug: its encryption may be off.
                FollowEncryptionState();
            });
        },
        NoticeLapse::kWhenDeviceArrives);
}
