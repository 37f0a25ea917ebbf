#include "backup/runner/engine_run.h"

#include <utility>

#include "backup/engine/backup_engine.h"
#include "backup/prompt/password_text.h"
#include "backup/runner/backup_result.h"
#include "backup/runner/backup_tool.h"
#include "backup/runner/device_id.h"
#include "foundation/diagnostics/log.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/window_messages.h"
#include "platform/text/utf.h"

namespace {

// libimobiledevice's "invalid argument": a device id that cannot name a folder.
constexpr LPARAM kInvalidDeviceId = -1;

}  // namespace

void SetBackupFolderTexts(const std::wstring& folder, const std::wstring& uniqueDeviceId)
{
    theBackupRoot = folder + L"/";
    theBackupFolder = theBackupRoot + uniqueDeviceId + L"/";
}

// [SECTION] EngineRun

void EngineRun::MarkDone()
{
    engineEnded = true;
    std::lock_guard lock(mutex);
    done = true;
    wait = RunWait::kNone;
    ended.notify_all();
}

bool EngineRun::IsDone()
{
    std::lock_guard lock(mutex);
    return done;
}

bool EngineRun::WaitDoneUntil(std::chrono::steady_clock::time_point until)
{
    std::unique_lock lock(mutex);
    return ended.wait_until(lock, until, [this] { return done; });
}

RunWait EngineRun::Wait()
{
    std::lock_guard lock(mutex);
    return wait;
}

void EngineRun::SetWait(RunWait what)
{
    {
        std::lock_guard lock(mutex);
        if (std::exchange(wait, what) == what) return;
    }
    ended.notify_all();
    RunCore::EncryptionChanged(*this);
}

int EngineRun::SwitchOn(const std::wstring& password, std::stop_token stop)
{
    switchingOn = true;
    RunCore::EncryptionChanged(*this);
    // A cancel, unlike the removal's end of the running call, holds for a call begun after it.
    const std::stop_callback cancel(stop, [this] { engine->Cancel(); });
    const int result = engine->EnableEncryption(password, WideToUtf8(uniqueDeviceId));
    switchingOn = false;
    return result;
}

void EngineRun::OwnerWaits(bool waiting)
{
    // The backup's own waits (a locked device, the passcode of the switch-off) are no switch
    // back on: the backup's pages speak of them.
    if (waiting && !switchingOn) return;
    // Told on the run's thread, never on the watch's, which ends here once the wait is no
    // longer said.
    if (!waiting) {
        SetWait(RunWait::kNone);
        m_ownerWatch = {};
        return;
    }
    // The watch starts before the wait is said: a device that answers at once then ends a wait
    // said only for that moment, not for the start of a thread too.
    m_ownerWatch = std::jthread([this, until = std::chrono::steady_clock::now() + ownerWaitBound](
                                    std::stop_token stop) { WatchOwnerWait(stop, until); });
    SetWait(RunWait::kOwner);
}

void EngineRun::WatchOwnerWait(std::stop_token stop, std::chrono::steady_clock::time_point until)
{
    // An owner typing the passcode and a device that froze look the same from here: past the
    // bound, both are said.
    {
        std::unique_lock lock(mutex);
        ended.wait_until(lock, stop, until, [] { return false; });
        // The wait is said by now, unless it already ended.
        if (!ended.wait(lock, stop, [this] { return wait == RunWait::kOwner; })) return;
        wait = RunWait::kOwnerLong;
    }
    RunCore::EncryptionChanged(*this);
}

bool EngineRun::Begin(std::stop_token stop, std::optional<DeviceEncryptionStates::Restore>& taken)
{
    for (const std::shared_ptr<EngineRun>& earlier : before) {
        if (earlier->IsDone()) continue;
        SetWait(RunWait::kTurn);
        std::unique_lock lock(earlier->mutex);
        earlier->ended.wait(lock, stop, [&] { return earlier->done; });
    }
    before.clear();
    SetWait(RunWait::kNone);
    std::lock_guard lock(mutex);
    taken = std::exchange(pending, std::nullopt);
    if (dropped) return false;
    begun = !stop.stop_requested();
    return begun;
}

bool EngineRun::Drop(std::optional<DeviceEncryptionStates::Restore>& taken)
{
    std::lock_guard lock(mutex);
    if (begun || done) return false;
    dropped = true;
    taken = std::exchange(pending, std::nullopt);
    return true;
}

// [SECTION] ProgressRelay

void ProgressRelay::SetSink(IBackupProgress* sink)
{
    std::lock_guard lock(m_mutex);
    m_sink = sink;
}

void ProgressRelay::OnBackupFinished()
{
    std::lock_guard lock(m_mutex);
    if (m_sink != nullptr) m_sink->OnBackupFinished();
}

void ProgressRelay::OnBackupProgress(float percent, int phase)
{
    std::lock_guard lock(m_mutex);
    if (m_sink != nullptr) m_sink->OnBackupProgress(percent, phase);
}

// [SECTION] RunCore: the folder

RunCore::RunCore(BackupRunnerServices runnerServices)
    : services(std::move(runnerServices)), encryption(services.encryptionRecordPath)
{
}

std::wstring RunCore::BackupFolder() const
{
    std::lock_guard lock(m_folderMutex);
    return m_backupFolder.empty() ? std::wstring() : m_backupFolder + L"/";
}

std::wstring RunCore::ChooseBackupFolder(const std::wstring& uniqueDeviceId, uint64_t neededBytes)
{
    std::wstring folder = ChooseBackupDrive(*services.drives, uniqueDeviceId, neededBytes);
    std::lock_guard lock(m_folderMutex);
    m_backupFolder = folder;
    return folder;
}

std::wstring RunCore::TakeBackupFolder(std::stop_token stop, const EngineRun& run)
{
    std::wstring folder = ChooseBackupDrive(*services.drives, run.uniqueDeviceId, run.device.usedSize);
    // Under the lock: a backup stopped for a newer one (whose thread starts after the stop)
    // leaves the folder and its texts to it, and goes on only to its cancelled call.
    std::lock_guard lock(m_folderMutex);
    if (stop.stop_requested()) return folder;
    m_backupFolder = folder;
    if (!folder.empty()) SetBackupFolderTexts(folder, run.uniqueDeviceId);
    return folder;
}

// [SECTION] RunCore: the backup

void RunCore::EngineThread(std::stop_token stop, const std::shared_ptr<EngineRun>& run)
{
    if (std::optional<DeviceEncryptionStates::Restore> none; !run->Begin(stop, none)) {
        run->MarkDone();
        return;
    }
    if (!IsValidUniqueDeviceId(run->uniqueDeviceId)) {
        ::PostMessage(run->window, WM_BACKUP_DONE, 0, kInvalidDeviceId);
        run->MarkDone();
        return;
    }
    const std::wstring folder = TakeBackupFolder(stop, *run);
    if (folder.empty()) {
        ::PostMessage(run->window, WM_BACKUP_DONE, NeededMegabytes(run->device.usedSize), kBackupNoDiskSpace);
        run->MarkDone();
        return;
    }
    run->device.backupFolder = folder + L"/" + run->uniqueDeviceId + L"/";

    const int result = RunEngine(*run, stop, folder);
    // A silent device that met its switch back on with silence too is not asked once more,
    // which would only wait as long again: it waits for its return.
    const bool silentAgain =
        run->failure == kBackupFailureNoAnswer && encryption.Unanswered(run->uniqueDeviceId);
    if (!stop.stop_requested() && result != kBackupCancelled && run->failure != kBackupFailureConnectionLost &&
        !silentAgain)
        SwitchOnLeftOff(*run, stop);
    run->engineEnded = true;
    const BackupOutcome outcome = MapBackupResult(result, run->engine->RequiredSizeMb(), run->failure);
    if (outcome.post) ::PostMessage(run->window, WM_BACKUP_DONE, outcome.wParam, outcome.lParam);
    // After the result, so that the main window never waits for the network.
    if (outcome.statistics && !run->runnerGone)
        SendBackupStatistics(outcome.state, outcome.errorCode, run->device, services.statisticsUid,
                             services.sendStatistics);
    run->MarkDone();
}

int RunCore::RunEngine(EngineRun& run, std::stop_token stop, const std::wstring& folder)
{
    IRunnerEngine& engine = *run.engine;
    CreateBackupWorkFolder(folder);
    const std::string root = WideToUtf8(folder);
    const std::string udid = WideToUtf8(run.uniqueDeviceId);
    bool willEncrypt = false;
    int result = engine.Backup(run.window, root, udid, willEncrypt);
    run.failure = engine.LastFailure();
    if (!willEncrypt && result != kBackupWrongPassword) return result;

    // The device makes only encrypted backups: with its password, encryption goes off for
    // this backup and on again afterwards. A stopped run asks nothing and reports nothing.
    std::wstring password;
    const PasswordWiper wiper{password};
    for (;;) {
        if (stop.stop_requested()) return kBackupCancelled;
        WipePassword(password);
        password = services.questions->AskPassword(run.window, stop);
        if (stop.stop_requested()) return kBackupCancelled;
        if (password.empty()) return kBackupWrongPassword;
        if (!MarkSwitchOff(run)) return kBackupSwitchOffNotRecorded;
        result = engine.DisableEncryption(password, udid);
        run.failure = engine.LastFailure();
        if (result == 0) break;
        if (result != kBackupWrongPassword && run.failure != kBackupFailureDeviceRefused) {
            // No answer (cancelled, or the device gone): it may have switched before its
            // answer was lost, so it is switched on again or waited for.
            EncryptAgain(run, password, stop);
            return result;
        }
        // The device answered that it switched nothing.
        encryption.Clear(run.uniqueDeviceId);
        EncryptionChanged(run);
        if (result != kBackupWrongPassword) return result;
        services.questions->ShowWrongPassword(run.window, stop);
    }

    willEncrypt = false;
    if (stop.stop_requested()) {
        result = kBackupCancelled;
    } else {
        result = engine.Backup(run.window, root, udid, willEncrypt);
        run.failure = engine.LastFailure();
        // Still encrypting after the switch: nothing was backed up.
        if (result == 0 && willEncrypt) {
            result = kBackupNotFinished;
            run.failure = kBackupFailureUnfinished;
        }
    }
    // Whatever became of the backup, the device gets its encryption back: at once, or at its
    // return once it went.
    EncryptAgain(run, password, stop);
    return result;
}

bool RunCore::MarkSwitchOff(const EngineRun& run)
{
    const EncryptionRecordChange recorded = encryption.MarkSwitchOff(run.uniqueDeviceId, run.deviceName);
    if (!recorded) {
        WriteLogLine(L"The device's backup encryption was left on: switching it off could not be recorded (%d)",
                     recorded.error);
        if (!run.runnerGone)
            services.questions->ShowEncryptionNotRecorded(
                run.window, EncryptionNotRecordedText(encryption.RecordFolder(), recorded));
        return false;
    }
    EncryptionChanged(run);
    return true;
}

// [SECTION] RunCore: the switch back on

void RunCore::EncryptionChanged(const EngineRun& run) { ::PostMessage(run.window, WM_ENCRYPTION_STATE, 0, 0); }

void RunCore::NoteUnanswered(const EngineRun& run)
{
    if (run.engine->LastFailure() == kBackupFailureNoAnswer) encryption.MarkUnanswered(run.uniqueDeviceId);
}

void RunCore::SettleSwitchOn(EngineRun& run, int result, std::wstring& password, SwitchOn how)
{
    const PasswordWiper wiper{password};
    std::optional<EncryptionNotice> notice;
    if (result == 0 || result == kBackupEncryptionWasOn) {
        encryption.Clear(run.uniqueDeviceId);
        // Only what the device confirmed is said: a device that encrypts already kept the
        // password it had, and a new password typed was not set; but one that encrypts after
        // a new password was sent to it, the answer lost, took that one.
        const bool typed = how == SwitchOn::kNewPassword;
        if (how == SwitchOn::kNewPasswordSent)
            notice = EncryptionNotice::kRestoredNewPassword;
        else if (how != SwitchOn::kAfterBackup && result == kBackupEncryptionWasOn)
            notice = typed ? EncryptionNotice::kStillOnNewPasswordUnset : EncryptionNotice::kStillOn;
        else if (how != SwitchOn::kAfterBackup)
            notice = typed ? EncryptionNotice::kRestoredNewPassword : EncryptionNotice::kRestored;
    } else if (run.engine->LastFailure() == kBackupFailureDeviceRefused) {
        WriteLogLine(L"The device's backup encryption could not be switched back on (%d)", result);
        encryption.LeaveForThisRun(run.uniqueDeviceId);
        notice = EncryptionNotice::kNotRestored;
    } else if (how == SwitchOn::kNewPassword) {
        // The device may have taken the new password before its answer was lost: at its return
        // it is asked, and a new password typed again only when it does not encrypt.
        WriteLogLine(L"The device's backup encryption is asked about when the device is connected again (%d)", result);
        encryption.NewPasswordUnanswered(run.uniqueDeviceId);
        NoteUnanswered(run);
    } else {
        WriteLogLine(L"The device's backup encryption goes back on when the device is connected again (%d)", result);
        encryption.KeepPassword(run.uniqueDeviceId, password);
        NoteUnanswered(run);
    }
    EncryptionChanged(run);
    if (notice && !run.runnerGone)
        services.questions->ShowEncryptionNotice(run.window, *notice, NoticeDeviceName(run.uniqueDeviceId, run.deviceName));
}

RunCore::SwitchOn RunCore::AfterRun(const EngineRun& run)
{
    return run.failure == kBackupFailureNoAnswer ? SwitchOn::kAfterSilence : SwitchOn::kAfterBackup;
}

void RunCore::EncryptAgain(EngineRun& run, std::wstring& password, std::stop_token stop)
{
    encryption.SwitchOnAsked(run.uniqueDeviceId);
    // A device that fell silent stays connected and may answer again: it is asked now too, and
    // waits for its return only when this request meets its silence as well.
    SettleSwitchOn(run, run.SwitchOn(password, stop), password, AfterRun(run));
}

void RunCore::SwitchOnLeftOff(EngineRun& run, std::stop_token stop)
{
    std::optional<DeviceEncryptionStates::Restore> restore = encryption.BeginRestore(run.uniqueDeviceId);
    if (!restore) return;
    if (!restore->password) {
        encryption.AbandonRestore(run.uniqueDeviceId, *restore);
        return;
    }
    EncryptionChanged(run);
    std::wstring password = restore->password->Text();
    SettleSwitchOn(run, run.SwitchOn(password, stop), password, AfterRun(run));
}

void RunCore::RestoreThread(std::stop_token stop, const std::shared_ptr<EngineRun>& run)
{
    std::optional<DeviceEncryptionStates::Restore> restore;
    if (!run->Begin(stop, restore)) {
        // Stopped while it waited for its turn (the runner's end): the device waits as it did.
        if (restore) {
            encryption.AbandonRestore(run->uniqueDeviceId, *restore);
            EncryptionChanged(*run);
        }
    } else {
        if (run->late && (restore = encryption.BeginRestore(run->uniqueDeviceId))) EncryptionChanged(*run);
        if (restore) RestoreAtReturn(stop, *run, *restore);
    }
    run->MarkDone();
    // Said once more now that the run has ended: nothing of it is under way any longer.
    EncryptionChanged(*run);
}

void RunCore::RestoreAtReturn(std::stop_token stop, EngineRun& run, const DeviceEncryptionStates::Restore& restore)
{
    // Nothing is asked of a device that went, nor after the runner's end.
    const auto leaveUntouched = [&] {
        if (!stop.stop_requested()) return false;
        encryption.AbandonRestore(run.uniqueDeviceId, restore);
        EncryptionChanged(run);
        return true;
    };
    const std::string udid = WideToUtf8(run.uniqueDeviceId);
    std::wstring password;
    if (restore.password) {
        if (leaveUntouched()) return;
        password = restore.password->Text();
        SettleSwitchOn(run, run.SwitchOn(password, stop), password, SwitchOn::kKeptPassword);
        return;
    }
    // Its password is not known: only the device can say whether its encryption is off.
    if (leaveUntouched()) return;
    bool encrypting = false;
    if (run.engine->ReadEncryption(udid, encrypting) != 0) {
        encryption.AskAtReturn(run.uniqueDeviceId);
        NoteUnanswered(run);
        EncryptionChanged(run);
        return;
    }
    // It encrypts: with the password it had, or with a new one sent before whose answer was
    // lost. Nothing is asked, and nothing is set.
    if (encrypting)
        return SettleSwitchOn(run, kBackupEncryptionWasOn, password,
                              restore.newPasswordSent ? SwitchOn::kNewPasswordSent : SwitchOn::kDeviceAsked);
    if (!stop.stop_requested())
        password = services.questions->AskNewPassword(run.window, NoticeDeviceName(run.uniqueDeviceId, run.deviceName),
                                                      restore.since, stop);
    const PasswordWiper wiper{password};
    if (password.empty()) {
        // Not now: it stays off, and is not asked again in this run; a device that went while
        // it was asked is asked about again at its return.
        if (stop.stop_requested()) encryption.AskAtReturn(run.uniqueDeviceId);
        else encryption.LeaveForThisRun(run.uniqueDeviceId);
        EncryptionChanged(run);
        return;
    }
    if (leaveUntouched()) return;
    SettleSwitchOn(run, run.SwitchOn(password, stop), password, SwitchOn::kNewPassword);
}
