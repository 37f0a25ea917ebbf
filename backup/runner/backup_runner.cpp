#include "backup/runner/backup_runner.h"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>

#include "backup/engine/backup_engine.h"
#include "backup/engine/backup_status.h"
#include "backup/prompt/password_text.h"
#include "backup/runner/backup_result.h"
#include "backup/runner/backup_tool.h"
#include "backup/runner/device_id.h"
#include "foundation/diagnostics/log.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/window_messages.h"
#include "platform/process/child_process.h"
#include "platform/text/utf.h"

namespace {

constexpr auto kPreviousEngineWait = std::chrono::milliseconds(5000);
// libimobiledevice's "invalid argument": a device id that cannot name a folder.
constexpr LPARAM kInvalidDeviceId = -1;

}  // namespace

// One start of the engine: what its thread works with.
struct CBackupRunner::EngineRun {
    std::shared_ptr<IRunnerEngine> engine;
    HWND window = nullptr;
    std::wstring uniqueDeviceId;
    std::wstring deviceName;  // as the user knows it, for the record
    BackupStatsDevice device;
    // The run started before it: waited for before the device is used. Dropped once waited for.
    std::shared_ptr<EngineRun> previous;
    // Set by the runner's destructor: nobody is left to report to.
    std::atomic<bool> runnerGone{false};
    // The engine has given its result: nothing is left to cancel.
    std::atomic<bool> engineEnded{false};
    // Switches a device's encryption back on: it cancels nothing, and nothing cancels it but
    // its device's going and the runner's end.
    bool restore = false;
    // A restore begun only once the runs before it have settled (the device was held by a run
    // that its going cut short).
    bool late = false;
    // What the call that gave the result ran into (kBackupFailure...).
    WPARAM failure = kBackupFailureUnknown;

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // The run's work began; or its device went before, and it does nothing.
    bool begun = false;
    bool dropped = false;
    // What a restore works with, until it begins (or is given back).
    std::optional<DeviceEncryptionStates::Restore> pending;

    void MarkDone()
    {
        engineEnded = true;
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
    }
    bool IsDone()
    {
        std::lock_guard lock(mutex);
        return done;
    }
    void WaitDone()
    {
        std::unique_lock lock(mutex);
        ended.wait(lock, [this] { return done; });
    }
    bool WaitDoneFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex);
        return ended.wait_for(lock, timeout, [this] { return done; });
    }
    // Waits for the run before it, then begins unless it was stopped or dropped meanwhile;
    // taken gets what a restore works with (to be given back to the states by a stopped one).
    bool Begin(std::stop_token stop, std::optional<DeviceEncryptionStates::Restore>& taken)
    {
        if (previous) previous->WaitDone();
        previous.reset();
        std::lock_guard lock(mutex);
        taken = std::exchange(pending, std::nullopt);
        if (dropped) return false;
        begun = !stop.stop_requested();
        return begun;
    }
    // Its device went: a run that has not begun never will; taken gets what it would have
    // worked with.
    bool Drop(std::optional<DeviceEncryptionStates::Restore>& taken)
    {
        std::lock_guard lock(mutex);
        if (begun || done) return false;
        dropped = true;
        taken = std::exchange(pending, std::nullopt);
        return true;
    }
};

// One start of the tool, shared with its waiter. The child is reaped under the mutex
// only, so a kill under the mutex never reaches a reaped (and reusable) process id.
struct CBackupRunner::ToolRun {
    std::mutex mutex;
    ChildProcess child;
    bool stopped = false;     // StopAppleBackup: report nothing
    IBackupProgress* sink = nullptr;  // null once the runner is gone
    HWND window = nullptr;
    std::string root;
    std::string uniqueDeviceId;
    StatusStamp earlierStatus;  // the folder's "Status.plist" before the tool ran
};

CBackupRunner::CBackupRunner() : CBackupRunner(BackupRunnerServices{}) {}

CBackupRunner::CBackupRunner(BackupRunnerServices services)
    : m_services(std::move(services)), m_encryption(m_services.encryptionRecordPath)
{
    FindAppleBackupTool();
}

CBackupRunner::~CBackupRunner()
{
    if (m_tool) {
        std::lock_guard lock(m_tool->mutex);
        m_tool->sink = nullptr;
        m_tool->window = nullptr;
    }
    // A waiter whose tool still runs keeps only shared state: it may outlive the runner.
    if (m_toolWaiter.joinable()) m_toolWaiter.detach();

    // Every run ends within a while of its cancel; a restore that waits for its turn or for
    // the device is abandoned, and the record keeps the device. All are stopped before any is
    // cancelled: a run that the cancelled one before it lets go on begins nothing.
    for (LiveRun& live : m_runs) {
        live.run->runnerGone = true;
        live.thread.request_stop();  // closes a password page it shows
    }
    for (LiveRun& live : m_runs)
        if (!live.run->engineEnded) live.run->engine->Cancel();
    for (LiveRun& live : m_runs) live.thread.join();
}

void CBackupRunner::FindAppleBackupTool()
{
    m_toolPath = GetAppleBackupToolPath();
    if (m_toolPath.empty()) m_toolPath = FindBackupToolOnPath();
}

std::wstring CBackupRunner::GetBackupFolder() const
{
    std::lock_guard lock(m_folderMutex);
    return m_backupFolder.empty() ? std::wstring() : m_backupFolder + L"/";
}

std::wstring CBackupRunner::ChooseBackupFolder(const std::wstring& uniqueDeviceId, uint64_t neededBytes)
{
    std::wstring folder = ChooseBackupDrive(*m_services.drives, uniqueDeviceId, neededBytes);
    std::lock_guard lock(m_folderMutex);
    m_backupFolder = folder;
    return folder;
}

namespace {

// The folder texts of theCurrentDevice for the chosen work folder.
void SetBackupFolderTexts(const std::wstring& folder, const std::wstring& uniqueDeviceId)
{
    theBackupRoot = folder + L"/";
    theBackupFolder = theBackupRoot + uniqueDeviceId + L"/";
}

}  // namespace

bool CBackupRunner::StartAppleToolBackup(HWND window)
{
    if (m_tool) {
        {
            std::lock_guard lock(m_tool->mutex);
            if (m_tool->child.Running()) return false;
        }
        if (m_toolWaiter.joinable()) m_toolWaiter.join();
        m_tool.reset();
    }
    const std::wstring udid = theCurrentDevice.UniqueDeviceID;
    if (!IsValidUniqueDeviceId(udid)) return false;
    const std::wstring folder = ChooseBackupFolder(udid, theCurrentDevice.usedSize);
    if (folder.empty()) {
        ::PostMessage(window, WM_BACKUP_DONE, NeededMegabytes(theCurrentDevice.usedSize), kBackupNoDiskSpace);
        return false;
    }
    SetBackupFolderTexts(folder, udid);
    if (m_toolPath.empty() || !CreateBackupWorkFolder(folder)) return false;

    const StatusStamp earlierStatus = ReadStatusStamp(WideToUtf8(folder), WideToUtf8(udid));
    SpawnResult started = ChildProcess::Start(BackupToolArguments(m_toolPath, udid, folder));
    if (!started.ok()) {
        WriteLogLine(L"The backup tool could not be started: %d", started.error);
        return false;
    }
    auto run = std::make_shared<ToolRun>();
    run->child = std::move(started.child);
    run->sink = m_progress;
    run->window = window;
    run->root = WideToUtf8(folder);
    run->uniqueDeviceId = WideToUtf8(udid);
    run->earlierStatus = earlierStatus;
    m_tool = run;
    m_toolWaiter = std::thread(&CBackupRunner::AppleToolWaiter, run);
    return true;
}

void CBackupRunner::AppleToolWaiter(const std::shared_ptr<ToolRun>& run)
{
    pid_t pid = 0;
    {
        std::lock_guard lock(run->mutex);
        pid = run->child.Pid();
    }
    // Waits for the end without reaping, so that a stop can still signal the process.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(run->mutex);
    const bool exited = run->child.Wait() == ChildProcess::WaitResult::Exited;
    if (run->stopped || (run->sink == nullptr && run->window == nullptr)) return;
    if (exited && run->child.ExitCode() == 0 && IsBackupFinished(run->root, run->uniqueDeviceId, run->earlierStatus)) {
        if (run->sink != nullptr) run->sink->OnBackupFinished();
        return;
    }
    WriteLogLine(L"The backup tool ended without a finished backup (exit %d)", run->child.ExitCode());
    ::PostMessage(run->window, WM_BACKUP_DONE, kBackupFailureUnfinished, kBackupNotFinished);
}

bool CBackupRunner::StopAppleBackup()
{
    if (!m_tool) return false;
    {
        std::lock_guard lock(m_tool->mutex);
        m_tool->stopped = true;
        m_tool->child.Terminate();
    }
    if (m_toolWaiter.joinable()) m_toolWaiter.join();
    m_tool.reset();
    return true;
}

void CBackupRunner::ReapEndedRuns()
{
    std::erase_if(m_runs, [](LiveRun& live) {
        if (!live.run->IsDone()) return false;
        live.thread.join();
        return true;
    });
}

void CBackupRunner::StartRun(const std::shared_ptr<EngineRun>& run, std::function<void(std::stop_token)> work)
{
    ReapEndedRuns();
    std::vector<std::pair<HWND, std::wstring>> othersCancelled;
    if (!run->restore) {
        for (LiveRun& live : m_runs) {
            if (live.run->restore) continue;
            // Stopped first: a run that meets its engine cancelled finds itself stopped too.
            live.thread.request_stop();
            if (!live.run->engineEnded) {
                live.run->engine->Cancel();
                if (live.run->uniqueDeviceId != run->uniqueDeviceId)
                    othersCancelled.emplace_back(live.run->window, live.run->uniqueDeviceId);
            }
        }
        if (!m_runs.empty() && !m_runs.back().run->restore && m_runs.back().run->WaitDoneFor(kPreviousEngineWait))
            ReapEndedRuns();
    }
    // A cancelled engine sends nothing more, so a backup cancelled here could not switch its
    // device back on; another device's is seen to before the new backup, as at its return
    // (a device that is not there keeps waiting for it).
    for (const auto& [window, uniqueDeviceId] : othersCancelled) RestoreEncryption(window, uniqueDeviceId);
    if (!m_runs.empty()) run->previous = m_runs.back().run;
    m_runs.push_back({run, std::jthread(std::move(work))});
}

bool CBackupRunner::HeldByCutRun(const std::wstring& uniqueDeviceId) const
{
    return std::any_of(m_runs.begin(), m_runs.end(), [&](const LiveRun& live) {
        return live.run->uniqueDeviceId == uniqueDeviceId && live.thread.get_stop_token().stop_requested() &&
               !live.run->IsDone();
    });
}

bool CBackupRunner::LateRestoreWaits(const std::wstring& uniqueDeviceId) const
{
    return std::any_of(m_runs.begin(), m_runs.end(), [&](const LiveRun& live) {
        return live.run->late && live.run->uniqueDeviceId == uniqueDeviceId &&
               !live.thread.get_stop_token().stop_requested() && !live.run->IsDone();
    });
}

bool CBackupRunner::StartEngineBackup(HWND window)
{
    std::shared_ptr<IRunnerEngine> engine = m_services.makeEngine ? m_services.makeEngine(m_progress) : nullptr;
    if (!engine) return false;
    auto run = std::make_shared<EngineRun>();
    run->engine = std::move(engine);
    run->window = window;
    run->uniqueDeviceId = theCurrentDevice.UniqueDeviceID;
    run->deviceName = theCurrentDevice.DeviceName;
    run->device.productType = theCurrentDevice.ProductType;
    run->device.productVersion = theCurrentDevice.ProductVersion;
    run->device.usedSize = theCurrentDevice.usedSize;
    StartRun(run, [this, run](std::stop_token stop) { EngineThread(stop, run); });
    return true;
}

bool CBackupRunner::RestoreEncryption(HWND window, const std::wstring& uniqueDeviceId)
{
    ReapEndedRuns();
    std::optional<DeviceEncryptionStates::Restore> restore = m_encryption.BeginRestore(uniqueDeviceId);
    if (!restore) {
        // Held by a run that the device's going cut short and that has not settled yet: taken
        // up once it has, without another return of the device.
        if (LateRestoreWaits(uniqueDeviceId)) return true;
        if (!HeldByCutRun(uniqueDeviceId)) return false;
    }
    auto run = std::make_shared<EngineRun>();
    run->engine = m_services.makeEngine ? m_services.makeEngine(nullptr) : nullptr;
    if (!run->engine) {
        if (restore) m_encryption.AbandonRestore(uniqueDeviceId, *restore);
        return false;
    }
    run->window = window;
    run->uniqueDeviceId = uniqueDeviceId;
    run->restore = true;
    run->late = !restore;
    run->pending = std::move(restore);
    if (!run->late) EncryptionChanged(*run);
    StartRun(run, [this, run](std::stop_token stop) { RestoreThread(stop, run); });
    return true;
}

void CBackupRunner::RestoreThread(std::stop_token stop, const std::shared_ptr<EngineRun>& run)
{
    std::optional<DeviceEncryptionStates::Restore> restore;
    if (!run->Begin(stop, restore)) {
        // Stopped while it waited for its turn (the runner's end): the device waits as it did.
        if (restore) {
            m_encryption.AbandonRestore(run->uniqueDeviceId, *restore);
            EncryptionChanged(*run);
        }
    } else {
        if (run->late && (restore = m_encryption.BeginRestore(run->uniqueDeviceId))) EncryptionChanged(*run);
        if (restore) RestoreAtReturn(stop, *run, *restore);
    }
    run->MarkDone();
}

void CBackupRunner::RestoreAtReturn(std::stop_token stop, EngineRun& run, const DeviceEncryptionStates::Restore& restore)
{
    // Nothing is asked of a device that went, nor after the runner's end.
    const auto leaveUntouched = [&] {
        if (!stop.stop_requested()) return false;
        m_encryption.AbandonRestore(run.uniqueDeviceId, restore);
        EncryptionChanged(run);
        return true;
    };
    const std::string udid = WideToUtf8(run.uniqueDeviceId);
    std::wstring password;
    if (restore.password) {
        if (leaveUntouched()) return;
        password = restore.password->Text();
        SettleSwitchOn(run, run.engine->EnableEncryption(password, udid), password, SwitchOn::kKeptPassword);
        return;
    }
    // Its password is not known: only the device can say whether its encryption is off.
    if (leaveUntouched()) return;
    bool encrypting = false;
    if (run.engine->ReadEncryption(udid, encrypting) != 0) {
        m_encryption.AskAtReturn(run.uniqueDeviceId);
        EncryptionChanged(run);
        return;
    }
    // It encrypts: with the password it had, or with a new one sent before whose answer was
    // lost. Nothing is asked, and nothing is set.
    if (encrypting)
        return SettleSwitchOn(run, kBackupEncryptionWasOn, password,
                              restore.newPasswordSent ? SwitchOn::kNewPasswordSent : SwitchOn::kDeviceAsked);
    if (!stop.stop_requested()) password = m_services.questions->AskNewPassword(run.window, restore.since, stop);
    const PasswordWiper wiper{password};
    if (password.empty()) {
        // Not now: it stays off, and is not asked again in this run; a device that went while
        // it was asked is asked about again at its return.
        if (stop.stop_requested()) m_encryption.AskAtReturn(run.uniqueDeviceId);
        else m_encryption.LeaveForThisRun(run.uniqueDeviceId);
        EncryptionChanged(run);
        return;
    }
    if (leaveUntouched()) return;
    SettleSwitchOn(run, run.engine->EnableEncryption(password, udid), password, SwitchOn::kNewPassword);
}

void CBackupRunner::DeviceRemoved(const std::wstring& uniqueDeviceId)
{
    for (LiveRun& live : m_runs) {
        EngineRun& run = *live.run;
        if (run.uniqueDeviceId != uniqueDeviceId) continue;
        live.thread.request_stop();
        // A run still waiting for its turn never touches the device; a restore's device waits
        // again at once, so that its return begins a new one.
        if (std::optional<DeviceEncryptionStates::Restore> restore; run.Drop(restore)) {
            if (restore) {
                m_encryption.AbandonRestore(uniqueDeviceId, *restore);
                EncryptionChanged(run);
            }
            continue;
        }
        // The engine call ends at once, reported as the lost connection it is, after which
        // encryption switched off for the backup waits for the device's return.
        if (!run.engineEnded) run.engine->DeviceRemoved();
    }
}

bool CBackupRunner::HasPendingEncryption() const { return m_encryption.Any() || m_encryption.RecordUnreadable(); }

std::wstring CBackupRunner::UnreadableEncryptionRecord() const
{
    return m_encryption.RecordUnreadable() ? m_services.encryptionRecordPath : std::wstring();
}

EncryptionOutlook CBackupRunner::EncryptionOutlookOf(const std::wstring& uniqueDeviceId) const
{
    return m_encryption.Outlook(uniqueDeviceId);
}

std::map<std::wstring, EncryptionOffDevice> CBackupRunner::EncryptionMayBeOff() const
{
    return m_encryption.MayBeOff();
}

std::map<std::wstring, EncryptionOffDevice> CBackupRunner::EncryptionOffWithoutPassword() const
{
    return m_encryption.WithoutPassword();
}

void CBackupRunner::EncryptionChanged(const EngineRun& run) { ::PostMessage(run.window, WM_ENCRYPTION_STATE, 0, 0); }

bool CBackupRunner::MarkSwitchOff(const EngineRun& run)
{
    const EncryptionRecordChange recorded = m_encryption.MarkSwitchOff(run.uniqueDeviceId, run.deviceName);
    if (!recorded) {
        WriteLogLine(L"The device's backup encryption was left on: switching it off could not be recorded (%d)",
                     recorded.error);
        if (!run.runnerGone)
            m_services.questions->ShowEncryptionNotRecorded(
                run.window, EncryptionNotRecordedText(m_encryption.RecordFolder(), recorded));
        return false;
    }
    EncryptionChanged(run);
    return true;
}

void CBackupRunner::SettleSwitchOn(EngineRun& run, int result, std::wstring& password, SwitchOn how)
{
    const PasswordWiper wiper{password};
    std::optional<EncryptionNotice> notice;
    if (result == 0 || result == kBackupEncryptionWasOn) {
        m_encryption.Clear(run.uniqueDeviceId);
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
        m_encryption.LeaveForThisRun(run.uniqueDeviceId);
        notice = EncryptionNotice::kNotRestored;
    } else if (how == SwitchOn::kNewPassword) {
        // The device may have taken the new password before its answer was lost: at its return
        // it is asked, and a new password typed again only when it does not encrypt.
        WriteLogLine(L"The device's backup encryption is asked about when the device is connected again (%d)", result);
        m_encryption.NewPasswordUnanswered(run.uniqueDeviceId);
    } else {
        WriteLogLine(L"The device's backup encryption goes back on when the device is connected again (%d)", result);
        m_encryption.KeepPassword(run.uniqueDeviceId, password);
    }
    EncryptionChanged(run);
    if (notice && !run.runnerGone) m_services.questions->ShowEncryptionNotice(run.window, *notice);
}

void CBackupRunner::EncryptAgain(EngineRun& run, std::wstring& password)
{
    m_encryption.SwitchOnAsked(run.uniqueDeviceId);
    EncryptionChanged(run);
    const int result = run.engine->EnableEncryption(password, WideToUtf8(run.uniqueDeviceId));
    SettleSwitchOn(run, result, password, SwitchOn::kAfterBackup);
}

void CBackupRunner::SwitchOnLeftOff(EngineRun& run)
{
    std::optional<DeviceEncryptionStates::Restore> restore = m_encryption.BeginRestore(run.uniqueDeviceId);
    if (!restore) return;
    if (!restore->password) {
        m_encryption.AbandonRestore(run.uniqueDeviceId, *restore);
        return;
    }
    EncryptionChanged(run);
    std::wstring password = restore->password->Text();
    SettleSwitchOn(run, run.engine->EnableEncryption(password, WideToUtf8(run.uniqueDeviceId)), password,
                   SwitchOn::kAfterBackup);
}

void CBackupRunner::EngineThread(std::stop_token stop, const std::shared_ptr<EngineRun>& run)
{
    // One run at a time: the engines share the devices and the engine's process-wide state.
    if (std::optional<DeviceEncryptionStates::Restore> none; !run->Begin(stop, none)) {
        run->MarkDone();
        return;
    }
    if (!IsValidUniqueDeviceId(run->uniqueDeviceId)) {
        ::PostMessage(run->window, WM_BACKUP_DONE, 0, kInvalidDeviceId);
        run->MarkDone();
        return;
    }
    const std::wstring folder = ChooseBackupFolder(run->uniqueDeviceId, run->device.usedSize);
    if (folder.empty()) {
        ::PostMessage(run->window, WM_BACKUP_DONE, NeededMegabytes(run->device.usedSize), kBackupNoDiskSpace);
        run->MarkDone();
        return;
    }
    SetBackupFolderTexts(folder, run->uniqueDeviceId);
    run->device.backupFolder = folder + L"/" + run->uniqueDeviceId + L"/";

    const int result = RunEngine(*run, stop, folder);
    if (!stop.stop_requested() && result != kBackupCancelled && run->failure != kBackupFailureConnectionLost)
        SwitchOnLeftOff(*run);
    run->engineEnded = true;
    const BackupOutcome outcome = MapBackupResult(result, run->engine->RequiredSizeMb(), run->failure);
    if (outcome.post) ::PostMessage(run->window, WM_BACKUP_DONE, outcome.wParam, outcome.lParam);
    // After the result, so that the main window never waits for the network.
    if (outcome.statistics && !run->runnerGone)
        SendBackupStatistics(outcome.state, outcome.errorCode, run->device, m_services.statisticsUid,
                             m_services.sendStatistics);
    run->MarkDone();
}

int CBackupRunner::RunEngine(EngineRun& run, std::stop_token stop, const std::wstring& folder)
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
        password = m_services.questions->AskPassword(run.window, stop);
        if (stop.stop_requested()) return kBackupCancelled;
        if (password.empty()) return kBackupWrongPassword;
        if (!MarkSwitchOff(run)) return kBackupSwitchOffNotRecorded;
        result = engine.DisableEncryption(password, udid);
        run.failure = engine.LastFailure();
        if (result == 0) break;
        if (result != kBackupWrongPassword && run.failure != kBackupFailureDeviceRefused) {
            // No answer (cancelled, or the device gone): it may have switched before its
            // answer was lost, so it is switched on again or waited for.
            EncryptAgain(run, password);
            return result;
        }
        // The device answered that it switched nothing.
        m_encryption.Clear(run.uniqueDeviceId);
        EncryptionChanged(run);
        if (result != kBackupWrongPassword) return result;
        m_services.questions->ShowWrongPassword(run.window, stop);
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
    // Whatever became of the backup, the device gets its encryption back.
    EncryptAgain(run, password);
    return result;
}
