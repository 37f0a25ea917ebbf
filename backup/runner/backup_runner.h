// CBackupRunner: makes a device backup for the main window, with the own engine on the engine
// thread or with the external backup tool (idevicebackup2) watched by a waiter thread, into the
// work folder of the drive it chooses. The engine thread asks for the backup password when the
// device encrypts its backups, switches encryption off for the backup and on again afterwards,
// posts the result (WM_BACKUP_DONE) and reports it to the statistics service;
// WM_ENCRYPTION_STATE tells the window whenever what can be said of a device's encryption, or
// what its run waits for, changed. A device is asked to switch its encryption off only once
// that is recorded; from then until the device is seen encrypting again, its encryption counts
// as possibly off: the password stays in memory for the device's return (RestoreEncryption)
// until the runner goes, and the device's id, its name and that moment stay in a record file,
// so that the next run still knows (DeviceEncryptionStates).
//
// Runs of one device take turns: each run of the engine (a backup, or a switch back on at a
// device's return) waits for the earlier runs of its device; runs of different devices go
// side by side. A new backup cancels the backups before it; a switch back on cancels nothing.
// What a run waits for (its turn, its device's owner, a device that does not answer) can be
// asked (WaitOf), and the window is told when it changes.
//
// Lifetimes: nothing on the UI thread waits for a run but the runner's end, and that only a
// while: a run whose engine call does not end by then is left to end on its own. The runs'
// threads hold what they work with (EngineRun, RunCore) by shared pointer, never the runner;
// they never wait for the UI thread without also watching their stop. A tool waiter keeps
// only shared state and reports nothing once the runner is gone.
#pragma once

#include <chrono>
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
#include "backup/runner/device_encryption.h"
#include "backup/runner/encryption_record.h"
#include "backup/runner/run_wait.h"
#include "backup/runner/runner_engine.h"
#include "foundation/settings/backup_progress.h"
#include "platform/idevice/silence_watch.h"
#include "platform/winmsg/window_message.h"

// What the runner works with; the defaults are the program's.
struct BackupRunnerServices {
    std::shared_ptr<const BackupDrives> drives = std::make_shared<SystemBackupDrives>();
    std::function<std::shared_ptr<IRunnerEngine>(IBackupProgress*)> makeEngine = MakeDeviceBackupEngine;
    std::shared_ptr<IBackupQuestions> questions = MakeUiThreadBackupQuestions();
    BackupStatsSender sendStatistics = NetworkBackupStatsSender();
    std::string statisticsUid;  // the usage-report identity's machine code
    // The record of devices whose encryption may be off (kEncryptionOffFileName in the
    // settings folder). Without a usable one (empty, or not an absolute path) nothing is
    // switched off.
    std::wstring encryptionRecordPath;
    // How long a wait on the device's owner is said as one before it is said that the device
    // may also have stopped answering.
    std::chrono::milliseconds ownerWaitBound = kNoAnswerBound;
};

struct EngineRun;
class RunCore;

class CBackupRunner {
public:
    CBackupRunner();
    explicit CBackupRunner(BackupRunnerServices services);
    // Cancels every engine run and waits for them (closing a password page they show), for
    // kEndWait at most: a run whose engine call does not end by then goes on alone, and
    // reports nothing. A switch back on that still waits is abandoned, and the record keeps
    // its device. The tool keeps running (the main window stops it when it closes).
    ~CBackupRunner();
    static constexpr std::chrono::milliseconds kEndWait{1000};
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
    void SetProgressSink(IBackupProgress* sink);

    // Starts the tool for theCurrentDevice. Only exit 0 with a snapshot it finished counts
    // as done (OnBackupFinished); another end posts WM_BACKUP_DONE (unfinished, -256) to the
    // window; a stop reports nothing. False while an earlier tool runs, without a folder (then
    // WM_BACKUP_DONE (needed megabytes, 4) goes to the window), tool or valid device id.
    bool StartAppleToolBackup(HWND window = nullptr);
    // Kills a running tool and waits for its waiter; false when there is none.
    bool StopAppleBackup();
    // Cancels the backups of earlier starts and starts a new one for theCurrentDevice,
    // reporting to the window, without waiting: its thread waits for the earlier runs of the
    // same device to end before it touches the device. False when no engine can be made.
    bool StartEngineBackup(HWND window);

    // Switches the backup encryption of the device back on when it may still be off and no
    // backup of it runs, on an engine thread once the runs of the device before it have ended
    // (beside another device's backup, which it neither waits for nor cancels): with the
    // password kept, or else (after a quit or a crash) only when the device says that it does
    // not encrypt, with a new password the user is asked for. The user is told what the device
    // confirmed: on with its password, on with the new one, on already (with the password it
    // had), or refused; a device that cannot be reached keeps waiting. False when nothing waits
    // for that device.
    bool RestoreEncryption(HWND window, const std::wstring& uniqueDeviceId);
    // Whether a device's backup encryption may be off: asked to go off and not yet seen on,
    // or named in a record that cannot be read.
    bool HasPendingEncryption() const;
    // The record's path when it exists but could not be read at the start: the devices it
    // names are not known, and their encryption may be off. Empty otherwise.
    std::wstring UnreadableEncryptionRecord() const;
    // What can be told of the device's backup encryption.
    EncryptionOutlook EncryptionOutlookOf(const std::wstring& uniqueDeviceId) const;
    // The devices whose encryption may be off, with the moment it was asked to go off and
    // their names.
    std::map<std::wstring, EncryptionOffDevice> EncryptionMayBeOff() const;
    // Those whose password is not known; a device that a backup or a restore holds is left out.
    std::map<std::wstring, EncryptionOffDevice> EncryptionOffWithoutPassword() const;
    // What a run of the device waits for: its owner before its answer before its turn.
    RunWait WaitOf(const std::wstring& uniqueDeviceId) const;
    // Whether a switch back on of the device is under way: a restore begun or waiting for its
    // turn, or a backup's own switch after its backup.
    bool SwitchesOn(const std::wstring& uniqueDeviceId) const;
    // The device went: the engine threads of its backup or restore close what they show the
    // user (the password pages, the wrong-password box) and ask nothing more. The backup is
    // not cancelled: its engine call ends at once as a lost connection, which is reported, and
    // encryption that was switched off waits for the device's return as after any unplug. A
    // restore that waits for its turn ends without touching the device, which waits again.
    void DeviceRemoved(const std::wstring& uniqueDeviceId);

private:
    struct ToolRun;
    // A run of the engine with its thread, until the thread has ended.
    struct LiveRun {
        std::shared_ptr<EngineRun> run;
        std::jthread thread;
    };

    // Starts the run's thread, on which it waits for the earlier runs of its device; a backup
    // first cancels the backups before it, and sees to the switch back on of another device
    // that one may have left off.
    void StartRun(const std::shared_ptr<EngineRun>& run,
                  void (RunCore::*work)(std::stop_token, const std::shared_ptr<EngineRun>&));
    // A new engine for the run, its owner waits told to it; null when none can be made.
    std::shared_ptr<IRunnerEngine> MakeEngine(EngineRun& run, IBackupProgress* sink) const;
    // Joins the threads of the runs that have ended.
    void ReapEndedRuns();
    // Whether a run of the device, cut by its going, has not ended yet: the device's
    // encryption is held by it until it has settled.
    bool HeldByCutRun(const std::wstring& uniqueDeviceId) const;
    // Whether a restore that takes the device up once the runs before it have settled waits.
    bool LateRestoreWaits(const std::wstring& uniqueDeviceId) const;
    static void AppleToolWaiter(const std::shared_ptr<ToolRun>& run);

    const std::shared_ptr<RunCore> m_core;
    std::wstring m_toolPath;
    IBackupProgress* m_progress = nullptr;

    std::shared_ptr<ToolRun> m_tool;
    std::thread m_toolWaiter;

    std::vector<LiveRun> m_runs;  // in the order they were started; UI thread only
};
