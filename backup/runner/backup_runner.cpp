#include "backup/runner/backup_runner.h"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>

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

// Overwrites the password when the run leaves, whichever way it leaves.
struct PasswordWiper {
    std::wstring& password;
    ~PasswordWiper() { WipePassword(password); }
};

}  // namespace

// One start of the engine: what its thread works with.
struct CBackupRunner::EngineRun {
    std::shared_ptr<IRunnerEngine> engine;
    HWND window = nullptr;
    std::wstring uniqueDeviceId;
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

// A device whose backup encryption is still off: it goes back on when the device returns.
struct CBackupRunner::PendingEncryption {
    PendingEncryption(std::wstring udid, std::wstring& from) : uniqueDeviceId(std::move(udid)), password(from) {}
    const std::wstring uniqueDeviceId;
    const KeptPassword password;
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

CBackupRunner::CBackupRunner(BackupRunnerServices services) : m_services(std::move(services))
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
    for (std::jthread& thread : m_retiredThreads) thread.join();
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
    run->device.productType = theCurrentDevice.ProductType;
    run->device.productVersion = theCurrentDevice.ProductVersion;
    run->device.usedSize = theCurrentDevice.usedSize;
    StartRun(run, [this, run](std::stop_token stop) { EngineThread(stop, run); });
    return true;
}

bool CBackupRunner::RestoreEncryption(HWND window, const std::wstring& uniqueDeviceId)
{
    std::shared_ptr<PendingEncryption> pending;
    {
        std::lock_guard lock(m_pendingMutex);
        if (!m_pendingEncryption || m_pendingEncryption->uniqueDeviceId != uniqueDeviceId) return false;
        pending = std::move(m_pendingEncryption);
    }
    auto run = std::make_shared<EngineRun>();
    run->engine = m_services.makeEngine ? m_services.makeEngine(nullptr) : nullptr;
    if (!run->engine) {
        std::lock_guard lock(m_pendingMutex);
        m_pendingEncryption = std::move(pending);
        return false;
    }
    run->window = window;
    run->uniqueDeviceId = uniqueDeviceId;
    run->restore = true;
    StartRun(run, [this, run, pending](std::stop_token) {
        if (run->previous) run->previous->WaitDone();
        const int result = run->engine->EnableEncryption(pending->password.Text(), WideToUtf8(run->uniqueDeviceId));
        run->engineEnded = true;
        if (SettleEncryption(*run, result, true)) {
            std::lock_guard lock(m_pendingMutex);
            if (!m_pendingEncryption) m_pendingEncryption = pending;
        }
        run->MarkDone();
    });
    return true;
}

void CBackupRunner::DeviceRemoved(const std::wstring& uniqueDeviceId)
{
    if (!m_engineRun || m_engineRun->restore || m_engineRun->uniqueDeviceId != uniqueDeviceId) return;
    m_engineThread.request_stop();
}

bool CBackupRunner::HasPendingEncryption() const
{
    std::lock_guard lock(m_pendingMutex);
    return m_pendingEncryption != nullptr;
}

bool CBackupRunner::SettleEncryption(EngineRun& run, int result, bool sayRestored)
{
    const bool tell = !run.runnerGone;
    if (result == 0) {
        if (sayRestored && tell) m_services.questions->ShowEncryptionRestored(run.window);
        return false;
    }
    if (run.engine->LastFailure() == kBackupFailureDeviceRefused) {
        WriteLogLine(L"The device's backup encryption could not be switched back on (%d)", result);
        if (tell) m_services.questions->ShowEncryptionNotRestored(run.window);
        return false;
    }
    WriteLogLine(L"The device's backup encryption goes back on when the device is connected again (%d)", result);
    return true;
}

void CBackupRunner::EncryptAgain(EngineRun& run, std::wstring& password)
{
    const PasswordWiper wiper{password};
    const int result = run.engine->EnableEncryption(password, WideToUtf8(run.uniqueDeviceId));
    if (!SettleEncryption(run, result, false)) return;
    auto pending = std::make_shared<PendingEncryption>(run.uniqueDeviceId, password);
    std::lock_guard lock(m_pendingMutex);
    m_pendingEncryption = std::move(pending);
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
    bool willEncrypt = false;
    int result = engine.Backup(run.window, root, willEncrypt);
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
        result = engine.DisableEncryption(password);
        run.failure = engine.LastFailure();
        if (result != kBackupWrongPassword) break;
        m_services.questions->ShowWrongPassword(run.window, stop);
    }
    if (result == kBackupCancelled) {
        // Cancelled before the device answered: encryption may be off already.
        EncryptAgain(run, password);
        return result;
    }
    if (result != 0) return result;

    willEncrypt = false;
    if (stop.stop_requested()) {
        result = kBackupCancelled;
    } else {
        result = engine.Backup(run.window, root, willEncrypt);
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
