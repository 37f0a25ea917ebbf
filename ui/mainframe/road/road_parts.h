// The parts of the device, backup and scan road that the main window drives but that other
// folders build: the backup runner, the backup prompts, the driver jobs and the record
// store. The entry point hands them to the window when it makes it; a part that is not
// there leaves its steps out (the window then behaves as if the step had nothing to do).
// Each interface holds exactly the calls the window makes, under their own names.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "backup/runner/device_encryption.h"
#include "backup/runner/encryption_record.h"
#include "backup/runner/run_wait.h"
#include "platform/idevice/connect_scope.h"
#include "platform/idevice/silence_watch.h"
#include "platform/winmsg/window_message.h"
#include "ui/mainframe/media/media_viewers.h"
#include "ui/mainframe/toolbox_panel.h"

class IBackupProgress;
class IResultOwner;
class CResultStore;
class DecryptDrives;

namespace DuiLib {
class CPaintManagerUI;
}  // namespace DuiLib

// The backup runner (CBackupRunner).
class IBackupRunner {
public:
    virtual ~IBackupRunner() = default;
    // Looks for the backup tool again.
    virtual void FindAppleBackupTool() = 0;
    // The backup tool found; empty when there is none.
    virtual std::wstring GetToolPath() const = 0;
    // The folder chosen for the current backup followed by "/", or empty.
    virtual std::wstring GetBackupFolder() const = 0;
    virtual void SetProgressSink(IBackupProgress* sink) = 0;
    // The own engine's backup of theCurrentDevice, reporting to the window.
    virtual bool StartEngineBackup(HWND window) = 0;
    // The backup tool's backup of theCurrentDevice.
    virtual bool StartAppleToolBackup(HWND window) = 0;
    // Ends the backup tool when it still runs.
    virtual bool StopAppleBackup() = 0;
    // Switches the backup encryption of the device back on when it waits for that device's
    // return (when its own password is not known, asking the device first, and for a new
    // password only when it does not encrypt); false when nothing waits for it.
    virtual bool RestoreEncryption(HWND window, const std::wstring& uniqueDeviceId) = 0;
    // What can be told of the device's backup encryption.
    virtual EncryptionOutlook EncryptionOutlookOf(const std::wstring& /*uniqueDeviceId*/) const
    {
        return EncryptionOutlook::kOn;
    }
    // The devices whose backup encryption may be off (asked to go off, not seen on again), by
    // id, with their names.
    virtual std::map<std::wstring, EncryptionOffDevice> EncryptionMayBeOff() const { return {}; }
    // Those whose encryption may be off since a run that ended (or since a refused password)
    // and whose password is not known; none where nothing is recorded.
    virtual std::map<std::wstring, EncryptionOffDevice> EncryptionOffWithoutPassword() const { return {}; }
    // The path of the record of those devices when it could not be read at the start (the
    // devices it names may have their encryption off); empty otherwise.
    virtual std::wstring UnreadableEncryptionRecord() const { return {}; }
    // What a run of the device waits for, and whether a switch back on of it is under way.
    virtual RunWait WaitOf(const std::wstring& /*uniqueDeviceId*/) const { return RunWait::kNone; }
    virtual bool SwitchesOn(const std::wstring& /*uniqueDeviceId*/) const { return false; }
    // The device went: what its backup still asks the user (the password, a wrong password)
    // closes, and it asks nothing more; the backup itself ends on the lost connection.
    virtual void DeviceRemoved(const std::wstring& uniqueDeviceId) = 0;
};

// The modeless backup prompts (CPromptDlg).
class IPromptDialog {
public:
    virtual ~IPromptDialog() = default;
    // Creates the window owned by the main window, centred on it; its handle or null.
    virtual HWND Open(HWND owner) = 0;
    virtual HWND GetHWND() const = 0;
    virtual void ShowPage(int page, const std::wstring& tabName) = 0;
    // The not-enough-space page: the megabytes needed and the backup folder.
    virtual void SetBackupSpace(std::uint64_t megabytes, const std::wstring& backupFolder) = 0;
    // The page of a device that does not answer: the device, as it can be named.
    virtual void SetSilentDevice(const std::wstring& device) = 0;
    virtual DuiLib::CPaintManagerUI* GetPaintManager() = 0;
};

// One driver job (CDeviceManager): its destructor stops and waits for its worker.
class IDriverJob {
public:
    virtual ~IDriverJob() = default;
    virtual bool StartDriverInstall(HWND owner) = 0;
    virtual bool StartSupportInstall(HWND owner) = 0;
    // Whether the device support (usbmuxd and libimobiledevice-utils) is installed.
    virtual bool IsSupportInstalled() const = 0;
};

// One WeChat picture to fetch and hand to the window: an avatar of a row, of a control in a
// row or beside a selection, or a card's or link's picture of a chat bubble.
struct HeadImageRequest {
    std::string url{};             // the address as the backup holds it
    bool urgent = false;           // fetched before the waiting avatars (cards and links)
    int width = 0;
    int height = 0;
    std::wstring listName{};       // the list or combo box that shows the record
    std::wstring controlName{};    // the picture control; may be empty
    int index = 0;                 // the row or item in that list or combo box
    const void* record = nullptr;  // the record the row or item must still show
    bool rowPicture = false;       // the row's own avatar
    bool listSelectionPicture = false;   // beside the list while that row is selected
    bool comboSelectionPicture = false;  // beside the combo box while that item is selected
};

// The record store of the ten record types (CResultStore) as far as the window asks.
class IRecordStore {
public:
    virtual ~IRecordStore() = default;
    // Stops the search worker and clears the record maps.
    virtual void Reset() = 0;
    // Records kept of the type.
    virtual std::size_t Count(std::uint32_t type) const = 0;
    // The window the store reports to, given once when the window is made.
    virtual void SetOwner(IResultOwner* /*owner*/) {}
    // Files a record of a page under its row's position in the page's list.
    virtual void AddRecord(std::uint32_t /*type*/, int /*index*/, void* /*record*/) {}
    // The store itself; null where there is none behind the interface.
    virtual CResultStore* Records() { return nullptr; }
    // Queues the download of a picture; the window hears of it when its file is there.
    virtual void QueueHeadImage(const HeadImageRequest& /*request*/) {}
};

// The install job of a promotion button (COnlineInstaller): it shows its progress on the
// window's "InstallProgress1" or "InstallProgress2" and brings the button back when it
// ends. Its destructor stops the job.
class ISiblingInstaller {
public:
    virtual ~ISiblingInstaller() = default;
    // Mode 1 the desktop product, 2 the Android product; false while the last job runs.
    virtual bool Start(int mode) = 0;
};

// The dialogs the window opens (dialogs/), each modal over the window; a missing one is not
// shown (without a scan tip every backup is a new one).
struct MainFrameDialogs {
    std::function<void(HWND owner)> about;
    std::function<void(HWND owner)> settings;
    std::function<void(HWND owner)> feedback;
    std::function<void(HWND owner)> connectPrompt;
    // The new version that the update manager found.
    std::function<void(HWND owner)> updateFound;
    // A backup that ended with an error code of no message of its own, and what failed
    // (kBackupFailure... of window_messages.h).
    std::function<void(HWND owner, std::int32_t errorCode, WPARAM failure)> backupError;
    // The format question before a recovery of record tables.
    std::function<void(HWND owner)> exportConfirm;
    // Before a backup of a device backed up before: 0 closed, 1 a new backup, 2 the earlier.
    // shown holds the question's window while it is open (a WM_CLOSE to it answers 0).
    std::function<std::int32_t(HWND owner, HWND& shown)> scanTip;
    // The folder of device backups holding an earlier backup of the device; empty: none.
    std::function<std::wstring(const std::wstring& uniqueDeviceId)> findEarlierBackup;
    // "btnPrivacy": the privacy page.
    std::function<void(HWND owner)> privacyPage;
    // The installer of the promotion buttons' products, made at the first click.
    std::function<std::unique_ptr<ISiblingInstaller>(HWND owner)> makeSiblingInstaller;
};

struct MainFrameParts {
    std::unique_ptr<IBackupRunner> backupRunner;
    std::unique_ptr<IRecordStore> resultStore;
    // A new prompt dialog showing the page (not yet open).
    std::function<std::unique_ptr<IPromptDialog>(HWND owner, int page)> makePromptDialog;
    std::function<std::unique_ptr<IDriverJob>()> makeDriverJob;
    // Where decrypted copies of encrypted backups go; null: the computer's local drives.
    std::shared_ptr<const DecryptDrives> decryptDrives;
    // The scan library; empty: the one of the program folder.
    std::string scanLibraryPath;
    // The photo preview and the media player; null: the preview and play buttons open nothing.
    std::unique_ptr<IMediaViewers> mediaViewers;
    MainFrameDialogs dialogs;
    // The toolbox panel; null: no toolbox.
    std::unique_ptr<IToolboxPanel> toolbox;
    // Called when the program's end begins: the quit question answered yes, or the window goes.
    std::function<void()> endBegins;
    // The decrypted copy held when the window goes is left to the program's copy remover,
    // which deletes it once the process has ended (app/copy_remover.h), instead of going with
    // the window: a copy of many files would hold the window's end as long as its drive takes.
    bool decryptedCopyOutlivesWindow = false;
    // The clock that counts how long the read of an arriving device's facts goes unanswered
    // (up to kNoAnswerBound); null: the steady clock.
    std::shared_ptr<const CSilenceClock> deviceSilenceClock;
    // Whether the program holds its device connections from their connect.
    bool (*connectHookInPlace)() = &ConnectHookInPlace;
};
