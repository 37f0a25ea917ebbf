// The runner's engine runs, as their threads see them: one run (EngineRun) with what it
// waits for, and what the runs share with the runner (RunCore). A thread holds both by
// shared pointer, so that a run whose engine call never returns may outlive the runner
// without touching anything freed: it reaches the window only by post, and the progress sink
// only through a relay that the runner's end cuts.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "backup/runner/backup_runner.h"
#include "backup/runner/backup_statistics.h"
#include "foundation/settings/window_messages.h"

// The folder texts of theCurrentDevice for the chosen work folder.
void SetBackupFolderTexts(const std::wstring& folder, const std::wstring& uniqueDeviceId);

// One start of the engine: what its thread works with.
struct EngineRun {
    std::shared_ptr<IRunnerEngine> engine;
    HWND window = nullptr;
    std::wstring uniqueDeviceId;
    std::wstring deviceName;  // as the user knows it, for the record
    BackupStatsDevice device;
    // The runs of the same device started before it and not ended then: waited for before the
    // device is used (the device answers one run at a time). Dropped once waited for.
    std::vector<std::shared_ptr<EngineRun>> before;
    // Set by the runner's destructor: nobody is left to report to.
    std::atomic<bool> runnerGone{false};
    // The engine has given its result: nothing is left to cancel.
    std::atomic<bool> engineEnded{false};
    // Switches a device's encryption back on: it cancels nothing, and nothing cancels it but
    // its device's going and the runner's end.
    bool restore = false;
    // A switch back on is under way (SwitchOn's engine call): a backup's own is said as a
    // restore's is.
    std::atomic<bool> switchingOn{false};
    // A restore begun only once the runs before it have settled (the device was held by a run
    // that its going cut short).
    bool late = false;
    // What the call that gave the result ran into (kBackupFailure...).
    WPARAM failure = kBackupFailureUnknown;

    std::mutex mutex;
    std::condition_variable_any ended;
    bool done = false;
    // The run's work began; or its device went before, and it does nothing.
    bool begun = false;
    bool dropped = false;
    RunWait wait = RunWait::kNone;
    // What a restore works with, until it begins (or is given back).
    std::optional<DeviceEncryptionStates::Restore> pending;
    // How long an owner wait is said as one (BackupRunnerServices::ownerWaitBound).
    std::chrono::milliseconds ownerWaitBound = kNoAnswerBound;

    // The device's encryption goes back on with the password, said as under way: the wait on
    // its owner during that call (the passcode it asks) is the one the window tells of. Once the
    // run is stopped (its device went, a newer backup began, the runner ends), before the call
    // or during it, its engine is cancelled: it asks nothing of the device, nor of the device
    // back meanwhile, whose return sees to it.
    int SwitchOn(const std::wstring& password, std::stop_token stop);
    // The engine's owner-wait listener: only a switch back on waits on the owner in words, and
    // past ownerWaitBound as a wait that may also be a device that stopped answering.
    void OwnerWaits(bool waiting);

    void MarkDone();
    bool IsDone();
    // Whether it ended by then.
    bool WaitDoneUntil(std::chrono::steady_clock::time_point until);
    RunWait Wait();
    // Tells the window when what the run waits for changed.
    void SetWait(RunWait what);
    // Waits for the runs before it, or for stop, then begins unless it was stopped or dropped
    // meanwhile; taken gets what a restore works with (to be given back by a stopped one).
    bool Begin(std::stop_token stop, std::optional<DeviceEncryptionStates::Restore>& taken);
    // Its device went: a run that has not begun never will; taken gets what it would have
    // worked with.
    bool Drop(std::optional<DeviceEncryptionStates::Restore>& taken);

private:
    // Turns the owner wait into kOwnerLong once it has lasted until then, unless stopped.
    void WatchOwnerWait(std::stop_token stop, std::chrono::steady_clock::time_point until);
    // While an owner wait is said: last, so that it ends before the rest goes.
    std::jthread m_ownerWatch;
};

// Forwards an engine's progress to the runner's sink until the runner's end cuts it.
class ProgressRelay final : public IBackupProgress {
public:
    void SetSink(IBackupProgress* sink);
    void OnBackupFinished() override;
    void OnBackupProgress(float percent, int phase) override;

private:
    std::mutex m_mutex;
    IBackupProgress* m_sink = nullptr;
};

// What the runs share with the runner, and their work on their threads.
class RunCore {
public:
    explicit RunCore(BackupRunnerServices services);

    const BackupRunnerServices services;
    DeviceEncryptionStates encryption;
    ProgressRelay progress;

    std::wstring BackupFolder() const;
    // Chooses the work folder for the device (ChooseBackupDrive) and keeps it.
    std::wstring ChooseBackupFolder(const std::wstring& uniqueDeviceId, uint64_t neededBytes);

    void EngineThread(std::stop_token stop, const std::shared_ptr<EngineRun>& run);
    void RestoreThread(std::stop_token stop, const std::shared_ptr<EngineRun>& run);
    // What can be said of the run's device changed.
    static void EncryptionChanged(const EngineRun& run);

private:
    // Whose password a switch back on works with.
    enum class SwitchOn {
        kAfterBackup,   // the backup's, right after it: nothing is said of a success
        kAfterSilence,  // the same after the device fell silent in the run: what it confirmed is said
        kKeptPassword,  // the backup's, kept for the device's return
        kNewPassword,   // a new one the user typed
        kDeviceAsked,   // none: the device was asked whether it encrypts
        kNewPasswordSent,  // none: so asked, after a new one was sent and its answer lost
    };

    // Chooses the folder and sets it and the folder texts of theCurrentDevice, unless the run
    // was stopped first (a newer backup sets them); empty when there is no folder.
    std::wstring TakeBackupFolder(std::stop_token stop, const EngineRun& run);
    // The engine's final result, after the password questions.
    int RunEngine(EngineRun& run, std::stop_token stop, const std::wstring& folder);
    // Before the run's device is asked to switch its encryption off: from now on it may be
    // off. False, and the user told why, when that could not be recorded.
    bool MarkSwitchOff(const EngineRun& run);
    // After the backup, also one whose device fell silent: the device's encryption back on with
    // the backup's password (wiped here), unless the run was stopped (then kept for its return).
    void EncryptAgain(EngineRun& run, std::wstring& password, std::stop_token stop);
    // After a backup that reached the device: a switch back on that an earlier backup it
    // cancelled could not send (a cancelled engine sends nothing more) is sent now, with the
    // password kept, as after any backup.
    void SwitchOnLeftOff(EngineRun& run, std::stop_token stop);
    // How the switch back on right after the run's calls is said.
    static SwitchOn AfterRun(const EngineRun& run);
    // The switch back on at the device's return; a run stopped before an engine call leaves
    // the device waiting as it was, untouched.
    void RestoreAtReturn(std::stop_token stop, EngineRun& run, const DeviceEncryptionStates::Restore& restore);
    // What EnableEncryption's result with the password (wiped here) leaves: the device
    // encrypts (cleared), refused (nothing more in this run) or was not reached (waiting for
    // its return: with the password, or after a new one without it, which it may have taken);
    // the user is told what the device confirmed, apart from the quiet switch after a backup.
    void SettleSwitchOn(EngineRun& run, int result, std::wstring& password, SwitchOn how);
    // A device that stays connected and answered nothing is said to be so until it is tried again.
    void NoteUnanswered(const EngineRun& run);

    mutable std::mutex m_folderMutex;
    std::wstring m_backupFolder;  // chosen on an engine thread, read on the UI thread
};
