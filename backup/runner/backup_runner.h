// CBackupRunner: makes a device backup for the main window, with the own engine on the
// engine thread or with the external backup tool (idevicebackup2) watched by a waiter
// thread, into the work folder of the drive it chooses. The engine thread asks for the
// backup password when the device encrypts its backups, switches encryption off for the
// backup and on again afterwards, posts the result (WM_BACKUP_DONE) and reports it to the
// statistics service; WM_ENCRYPTION_STATE tells the window when a device's encryption may
// have gone off or was confirmed on again. From the moment a device is asked to switch its encryption off until
// it confirms that it is on again, its encryption counts as possibly off: the password stays
// in memory for the device's return (RestoreEncryption) until the runner goes, and the
// device's id, its name and that moment stay in a record file, so that the next run still knows.
//
// Lifetimes: every engine thread is joined before the runner goes; they never wait for the
// UI thread without also watching their stop, so the joins cannot deadlock. A tool waiter
// keeps only shared state and reports nothing once the runner is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backup/runner/backup_drives.h"
#include "backup/runner/backup_questions.h"
#include "backup/runner/backup_statistics.h"
#include "backup/runner/encryption_record.h"
#include "backup/runner/runner_engine.h"
#include "foundation/settings/backup_progress.h"
#include "platform/winmsg/window_message.h"

// What the runner works with; the defaults are the program's.
struct BackupRunnerServices {
    std::shared_ptr<const BackupDrives> drives = std::make_shared<SystemBackupDrives>();
    std::function<std::shared_ptr<IRunnerEngine>(IBackupProgress*)> makeEngine = MakeDeviceBackupEngine;
    std::shared_ptr<IBackupQuestions> questions = MakeUiThreadBackupQuestions();
    BackupStatsSender sendStatistics = NetworkBackupStatsSender();
    std::string statisticsUid;  // the usage-report identity's machine code
    // The record of devices whose encryption may be off (kEncryptionOffFileName in the
    // settings folder); empty: kept in memory only.
    std::wstring encryptionRecordPath;
};

class CBackupRunner {
public:
    CBackupRunner();
    explicit CBackupRunner(BackupRunnerServices services);
    // Stops the engine thread (closing a password page it shows) and waits for it; the
    // tool keeps running (the main window stops it when it closes).
    ~CBackupRunner();
    CBackupRunner(const CBackupRunner&) = delete;
    CBackupRunner& operator=(const CBackupRunner&) = delete;

    // Looks for the backup tool: where the registry's Mobile Device Support entry says,
    // else on the PATH.
    void FindAppleBackupTool();
    const std::wstring& GetToolPath() const { return m_toolPath; }
    // The chosen work folder followed by "/", or empty before a choice.
    std::wstring GetBackupFolder() const;
    // Chooses the work folder for the device (ChooseBackupDrive) and keeps it.
    std::wstring ChooseBackupFolder(const std::wstring& uniqueDeviceId, uint64_t neededBytes);
    void SetProgressSink(IBackupProgress* sink) { m_progress = sink; }

    // Starts the tool for theCurrentDevice. Only exit 0 with a snapshot it finished counts
    // as done (OnBackupFinished); another end posts WM_BACKUP_DONE (unfinished, -256) to the
    // window; a stop reports nothing. False while an earlier tool runs, without a folder (then
    // WM_BACKUP_DONE (needed megabytes, 4) goes to the window), tool or valid device id.
    bool StartAppleToolBackup(HWND window = nullptr);
    // Kills a running tool and waits for its waiter; false when there is none.
    bool StopAppleBackup();
    // Cancels the engine thread of an earlier start (waiting up to 5 s for it; a later
    // thread waits for it before it touches the device) and starts a new one for
    // theCurrentDevice, reporting to the window. False when no engine can be made.
    bool StartEngineBackup(HWND window);

    // Switches the backup encryption of the device back on when it may still be off and no
    // backup of it runs: on the engine thread, with the password kept, or else (after a quit,
    // a crash or a refusal) with a new one the user is asked for; telling the user either way
    // (only a device that cannot be reached again keeps it waiting). False when nothing
    // waits for that device.
    bool RestoreEncryption(HWND window, const std::wstring& uniqueDeviceId);
    // Whether a device's backup encryption may be off: asked to go off and not yet
    // confirmed on again.
    bool HasPendingEncryption() const;
    // The devices whose encryption may be off and whose password is not known, with the
    // moment it was asked to go off and their names; a device that a backup or a restore holds is left out.
    std::map<std::wstring, EncryptionOffDevice> EncryptionOffWithoutPassword() const;
    // The device went: the engine thread of its backup or restore closes what it shows the
    // user (the password pages, the wrong-password box) and asks nothing more. The backup is
    // not cancelled: its engine call ends at once as a lost connection, which is reported, and
    // encryption that was switched off waits for the device's return as after any unplug.
    void DeviceRemoved(const std::wstring& uniqueDeviceId);

private:
    struct EngineRun;
    struct ToolRun;
    struct PendingEncryption;

    void EngineThread(std::stop_token stop, const std::shared_ptr<EngineRun>& run);
    // The engine's final result, after the password questions.
    int RunEngine(EngineRun& run, std::stop_token stop, const std::wstring& folder);
    // Switches the device's encryption back on; when it cannot be reached, keeps the
    // password for its return. The password is wiped here either way.
    void EncryptAgain(EngineRun& run, std::wstring& password);
    // Tells the user what became of switching encryption back on and keeps the state: a
    // confirmation clears it, a refusal forgets the password, an unreachable device keeps
    // the password for its return.
    void SettleEncryption(EngineRun& run, int result, bool sayRestored, std::wstring& password);
    // Before the run's device is asked to switch its encryption off: from now on it may be off.
    void MarkEncryptionMayBeOff(const EngineRun& run);
    // The run's device confirmed that its encryption is on.
    void ClearEncryptionOff(const EngineRun& run);
    // Ends the engine call the run makes now, wherever it waits for the device.
    void EndEngineCallOfRemovedDevice(EngineRun& run);
    // Makes the run current, after the one before it (a cancelled backup, or a restore that
    // is left to end), and starts its thread.
    void StartRun(const std::shared_ptr<EngineRun>& run, std::function<void(std::stop_token)> work);
    static void AppleToolWaiter(const std::shared_ptr<ToolRun>& run);

    const BackupRunnerServices m_services;
    std::wstring m_toolPath;
    IBackupProgress* m_progress = nullptr;

    mutable std::mutex m_folderMutex;
    std::wstring m_backupFolder;  // chosen on the engine thread, read on the UI thread

    std::shared_ptr<ToolRun> m_tool;
    std::thread m_toolWaiter;

    mutable std::mutex m_pendingMutex;
    EncryptionOffRecord m_record;
    std::map<std::wstring, PendingEncryption> m_pendingEncryption;  // by device id

    std::shared_ptr<EngineRun> m_engineRun;
    std::jthread m_engineThread;
    std::vector<std::jthread> m_retiredThreads;  // cancelled, not yet ended
};
