#include "backup/runner/backup_runner.h"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "backup/engine/backup_engine.h"
#include "backup/engine/backup_status.h"
#include "backup/prompt/password_text.h"
#include "backup/runner/backup_result.h"
#include "backup/runner/backup_tool.h"
#include "backup/runner/device_id.h"
#include "backup/runner/engine_run.h"
#include "foundation/diagnostics/log.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/window_messages.h"
#include "platform/process/child_process.h"
#include "platform/text/utf.h"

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

CBackupRunner::CBackupRunner(BackupRunnerServices services) : m_core(std::make_shared<RunCore>(std::move(services)))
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
    // Nothing a run goes on with reaches the window's sink any more.
    m_core->progress.SetSink(nullptr);

    // Every run ends within a while of its cancel; a restore that waits for its turn or for
    // the device is abandoned, and the record keeps the device. All are stopped before any is
    // cancelled: a run that the cancelled one before it lets go on begins nothing.
    for (LiveRun& live : m_runs) {
        live.run->runnerGone = true;
        live.thread.request_stop();  // closes a password page it shows
    }
    for (LiveRun& live : m_runs)
        if (!live.run->engineEnded) live.run->engine->Cancel();
    // An engine call that its cancel does not end (a library call that never returns) holds
    // no more than this: its thread holds its run and the core, and goes on alone.
    const auto until = std::chrono::steady_clock::now() + kEndWait;
    for (LiveRun& live : m_runs) {
        if (live.run->WaitDoneUntil(until)) {
            live.thread.join();
            continue;
        }
        WriteLogLine(L"[Backup]: an engine call did not end at the runner's end; it is left to end alone");
        live.thread.detach();
    }
}

void CBackupRunner::FindAppleBackupTool()
{
    m_toolPath = GetAppleBackupToolPath();
    if (m_toolPath.empty()) m_toolPath = FindBackupToolOnPath();
}

std::wstring CBackupRunner::GetBackupFolder() const { return m_core->BackupFolder(); }

std::wstring CBackupRunner::ChooseBackupFolder(const std::wstring& uniqueDeviceId, uint64_t neededBytes)
{
    return m_core->ChooseBackupFolder(uniqueDeviceId, neededBytes);
}

void CBackupRunner::SetProgressSink(IBackupProgress* sink)
{
    m_progress = sink;
    m_core->progress.SetSink(sink);
}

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

void CBackupRunner::StartRun(const std::shared_ptr<EngineRun>& run,
                             void (RunCore::*work)(std::stop_token, const std::shared_ptr<EngineRun>&))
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
    }
    // A cancelled engine sends nothing more, so a backup cancelled here could not switch its
    // device back on; another device's is seen to beside the new backup, as at its return,
    // once its cancelled run has settled (a device that is not there keeps waiting for it).
    for (const auto& [window, uniqueDeviceId] : othersCancelled) RestoreEncryption(window, uniqueDeviceId);
    for (const LiveRun& live : m_runs)
        if (live.run->uniqueDeviceId == run->uniqueDeviceId) run->before.push_back(live.run);
    m_runs.push_back({run, std::jthread([core = m_core, run, work](std::stop_token stop) {
                          ((*core).*work)(stop, run);
                      })});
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

std::shared_ptr<IRunnerEngine> CBackupRunner::MakeEngine(EngineRun& run, IBackupProgress* sink) const
{
    std::shared_ptr<IRunnerEngine> engine = m_core->services.makeEngine ? m_core->services.makeEngine(sink) : nullptr;
    // Told on the run's thread, inside the engine's calls: the run outlives them.
    run.ownerWaitBound = m_core->services.ownerWaitBound;
    if (engine)
        engine->SetOwnerWaitListener([waiting = &run](bool owner) { waiting->OwnerWaits(owner); });
    return engine;
}

bool CBackupRunner::StartEngineBackup(HWND window)
{
    auto run = std::make_shared<EngineRun>();
    run->engine = MakeEngine(*run, &m_core->progress);
    if (!run->engine) return false;
    run->window = window;
    run->uniqueDeviceId = theCurrentDevice.UniqueDeviceID;
    run->deviceName = theCurrentDevice.DeviceName;
    run->device.productType = theCurrentDevice.ProductType;
    run->device.productVersion = theCurrentDevice.ProductVersion;
    run->device.usedSize = theCurrentDevice.usedSize;
    StartRun(run, &RunCore::EngineThread);
    return true;
}

bool CBackupRunner::RestoreEncryption(HWND window, const std::wstring& uniqueDeviceId)
{
    ReapEndedRuns();
    DeviceEncryptionStates& encryption = m_core->encryption;
    std::optional<DeviceEncryptionStates::Restore> restore = encryption.BeginRestore(uniqueDeviceId);
    if (!restore) {
        // Held by a run that the device's going cut short and that has not settled yet: taken
        // up once it has, without another return of the device.
        if (LateRestoreWaits(uniqueDeviceId)) return true;
        if (!HeldByCutRun(uniqueDeviceId)) return false;
    }
    auto run = std::make_shared<EngineRun>();
    run->engine = MakeEngine(*run, nullptr);
    if (!run->engine) {
        if (restore) encryption.AbandonRestore(uniqueDeviceId, *restore);
        return false;
    }
    run->window = window;
    run->uniqueDeviceId = uniqueDeviceId;
    const auto mayBeOff = encryption.MayBeOff();
    if (const auto device = mayBeOff.find(uniqueDeviceId); device != mayBeOff.end()) run->deviceName = device->second.name;
    run->restore = true;
    run->late = !restore;
    run->pending = std::move(restore);
    if (!run->late) RunCore::EncryptionChanged(*run);
    StartRun(run, &RunCore::RestoreThread);
    return true;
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
                m_core->encryption.AbandonRestore(uniqueDeviceId, *restore);
                RunCore::EncryptionChanged(run);
            }
            continue;
        }
        // The engine call ends at once, reported as the lost connection it is, after which
        // encryption switched off for the backup waits for the device's return.
        if (!run.engineEnded) run.engine->DeviceRemoved();
    }
}

bool CBackupRunner::HasPendingEncryption() const
{
    return m_core->encryption.Any() || m_core->encryption.RecordUnreadable();
}

std::wstring CBackupRunner::UnreadableEncryptionRecord() const
{
    return m_core->encryption.RecordUnreadable() ? m_core->services.encryptionRecordPath : std::wstring();
}

EncryptionOutlook CBackupRunner::EncryptionOutlookOf(const std::wstring& uniqueDeviceId) const
{
    return m_core->encryption.Outlook(uniqueDeviceId);
}

std::map<std::wstring, EncryptionOffDevice> CBackupRunner::EncryptionMayBeOff() const
{
    return m_core->encryption.MayBeOff();
}

std::map<std::wstring, EncryptionOffDevice> CBackupRunner::EncryptionOffWithoutPassword() const
{
    return m_core->encryption.WithoutPassword();
}

bool CBackupRunner::SwitchesOn(const std::wstring& uniqueDeviceId) const
{
    // Settled, the switch is no longer under way, though its run has yet to end: the device
    // encrypts, or nothing more is tried in this run.
    const EncryptionOutlook outlook = m_core->encryption.Outlook(uniqueDeviceId);
    if (outlook == EncryptionOutlook::kOn || outlook == EncryptionOutlook::kMayStayOff) return false;
    return std::any_of(m_runs.begin(), m_runs.end(), [&](const LiveRun& live) {
        return (live.run->restore || live.run->switchingOn) && live.run->uniqueDeviceId == uniqueDeviceId &&
               !live.run->IsDone();
    });
}

RunWait CBackupRunner::WaitOf(const std::wstring& uniqueDeviceId) const
{
    RunWait wait = RunWait::kNone;
    for (const LiveRun& live : m_runs) {
        if (live.run->uniqueDeviceId != uniqueDeviceId) continue;
        const RunWait its = live.run->Wait();
        if (its == RunWait::kOwner || its == RunWait::kOwnerLong) return its;
        if (its == RunWait::kTurn) wait = its;
    }
    return m_core->encryption.Unanswered(uniqueDeviceId) ? RunWait::kNoAnswer : wait;
}
