// CBackupRunner: makes a device backup for the main window, with the own engine on the
// engine thread or with the external backup tool (idevicebackup2) watched by a waiter
// thread, into the work folder of the drive it chooses. The engine thread asks for the
// backup password when the device encrypts its backups, switches encryption off for the
// backup and on again afterwards, posts the result (WM_BACKUP_DONE) and reports it to the
// statistics service. A device that went away before its encryption was back on keeps the
// password in memory until it is connected again (RestoreEncryption) or the runner goes.
//
// Lifetimes: every engine thread is joined before the runner goes; they never wait for the
// UI thread without also watching their stop, so the joins cannot deadlock. A tool waiter
// keeps only shared state and reports nothing once the runner is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backup/runner/backup_drives.h"
#include "backup/runner/backup_questions.h"
#include "backup/runner/backup_statistics.h"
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

    // Switches the backup encryption of the device back on when it is still off after a
    // backup that lost the device: on the engine thread, telling the user either way (only
    // a device that cannot be reached again keeps it waiting). False when nothing waits for
    // that device.
    bool RestoreEncryption(HWND window, const std::wstring& uniqueDeviceId);
    // Whether a device's backup encryption still waits to be switched back on.
    bool HasPendingEncryption() const;
    // The device went: the engine thread of its backup closes what it shows the user (the
    // password page, the wrong-password box) and asks nothing more. The backup is not
    // cancelled: it ends on the lost connection, and encryption that was switched off waits
    // for the device's return as after any unplug.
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
    // Tells the user what became of switching encryption back on; true when the device
    // could not be reached and its return is waited for.
    bool SettleEncryption(EngineRun& run, int result, bool sayRestored);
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
    std::shared_ptr<PendingEncryption> m_pendingEncryption;

    std::shared_ptr<EngineRun> m_engineRun;
    std::jthread m_engineThread;
    std::vector<std::jthread> m_retiredThreads;  // cancelled, not yet ended
};
