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
    // An earlier run still ending: waited for before the device is used.
    std::shared_ptr<EngineRun> previous;
    // Set by the runner's destructor: nobody is left to report to.
    std::atomic<bool> runnerGone{false};
    // The engine has given its result: nothing is left to cancel.
    std::atomic<bool> engineEnded{false};
    // Switches a device's encryption back on: short, so a new start lets it end.
    bool restore = false;
    // What the call that gave the result ran into (kBackupFailure...).
    WPARAM failure = kBackupFailureUnknown;

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;

    void MarkDone()
    {
        engineEnded = true;
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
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

    if (m_engineRun) {
        m_engineRun->runnerGone = true;
        if (!m_engineRun->engineEnded) m_engineRun->engine->Cancel();
        m_engineThread.request_stop();  // closes a password page it shows
    }
    for (std::jthread& thread : m_retiredThreads) {
        thread.request_stop();  // a restore left to end may still ask for a password
        thread.join();
    }
    if (m_engineThread.joinable()) m_engineThread.join();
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

void CBackupRunner::StartRun(const std::shared_ptr<EngineRun>& run, std::function<void(std::stop_token)> work)
{
    if (m_engineRun && m_engineRun->restore) {
        run->previous = m_engineRun;
        m_retiredThreads.push_back(std::move(m_engineThread));
    } else if (m_engineRun) {
        if (!m_engineRun->engineEnded) m_engineRun->engine->Cancel();
        m_engineThread.request_stop();
        if (m_engineRun->WaitDoneFor(kPreviousEngineWait)) {
            m_engineThread.join();
        } else {
            run->previous = m_engineRun;
            m_retiredThreads.push_back(std::move(m_engineThread));
        }
    }
    m_engineRun = run;
    m_engineThread = std::jthread(std::move(work));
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
    std::optional<DeviceEncryptionStates::Restore> restore = m_encryption.BeginRestore(uniqueDeviceId);
    if (!restore) return false;
    auto run = std::make_shared<EngineRun>();
    run->engine = m_services.makeEngine ? m_services.makeEngine(nullptr) : nullptr;
    if (!run->engine) {
        m_encryption.AbandonRestore(uniqueDeviceId, *restore);
        return false;
    }
    run->window = window;
    run->uniqueDeviceId = uniqueDeviceId;
    run->restore = true;
    EncryptionChanged(*run);
    StartRun(run, [this, run, restore = std::move(*restore)](std::stop_token stop) {
        if (run->previous) run->previous->WaitDone();
        RestoreAtReturn(stop, *run, restore);
        run->MarkDone();
    });
    return true;
}

void CBackupRunner::RestoreAtReturn(std::stop_token stop, EngineRun& run, const DeviceEncryptionStates::Restore& restore)
{
    const std::string udid = WideToUtf8(run.uniqueDeviceId);
    std::wstring password;
    if (restore.password) {
        password = restore.password->Text();
        SettleSwitchOn(run, run.engine->EnableEncryption(password, udid), password, SwitchOn::kKeptPassword);
        return;
    }
    // Its password is not known: only the device can say whether its encryption is off.
    bool encrypting = false;
    if (run.engine->ReadEncryption(udid, encrypting) != 0) {
        m_encryption.AskAtReturn(run.uniqueDeviceId);
        EncryptionChanged(run);
        return;
    }
    if (encrypting) return SettleSwitchOn(run, kBackupEncryptionWasOn, password, SwitchOn::kNewPassword);
    if (!stop.stop_requested()) password = m_services.questions->AskNewPassword(run.window, restore.since, stop);
    if (password.empty()) {
        // Not now: it stays off, and is not asked again in this run; a device that went while
        // it was asked is asked about again at its return.
        if (stop.stop_requested()) m_encryption.AskAtReturn(run.uniqueDeviceId);
        else m_encryption.LeaveForThisRun(run.uniqueDeviceId);
        EncryptionChanged(run);
        return;
    }
    SettleSwitchOn(run, run.engine->EnableEncryption(password, udid), password, SwitchOn::kNewPassword);
}

void CBackupRunner::DeviceRemoved(const std::wstring& uniqueDeviceId)
{
    if (!m_engineRun || m_engineRun->uniqueDeviceId != uniqueDeviceId) return;
    m_engineThread.request_stop();
    // The engine call ends at once, reported as the lost connection it is, after which
    // encryption switched off for the backup waits for the device's return.
    m_engineRun->engine->DeviceRemoved();
}

bool CBackupRunner::HasPendingEncryption() const { return m_encryption.Any(); }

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
        // password it had.
        if (how != SwitchOn::kAfterBackup)
            notice = result == kBackupEncryptionWasOn ? EncryptionNotice::kStillOn
                     : how == SwitchOn::kNewPassword  ? EncryptionNotice::kRestoredNewPassword
                                                      : EncryptionNotice::kRestored;
    } else if (run.engine->LastFailure() == kBackupFailureDeviceRefused) {
        WriteLogLine(L"The device's backup encryption could not be switched back on (%d)", result);
        m_encryption.LeaveForThisRun(run.uniqueDeviceId);
        notice = EncryptionNotice::kNotRestored;
    } else if (how == SwitchOn::kNewPassword) {
        // A new password is typed again at its return, once the device is asked again.
        WriteLogLine(L"The device's backup encryption is asked about when the device is connected again (%d)", result);
        m_encryption.AskAtReturn(run.uniqueDeviceId);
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

void CBackupRunner::EngineThread(std::stop_token stop, const std::shared_ptr<EngineRun>& run)
{
    // One backup at a time: the engines share the device and the engine's process-wide state.
    if (run->previous) run->previous->WaitDone();
    if (stop.stop_requested()) {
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
