/*
 * Runs one install job on a worker thread and reports to the owner window by posted messages. The
 * manager and the worker share a Job through shared_ptr, so the job outlives a destructor that
 * gives up waiting. The stop flag makes packages not yet started fail, and done with its condition
 * variable lets the destructor join only a worker that has ended. WM_DRIVER_DONE is posted before
 * done is set.
 */
#include "device/device_manager.h"

#include <usbmuxd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "device/apple_usb_devices.h"
#include "device/driver_packages.h"
#include "device/driver_progress.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/settings/window_messages.h"

namespace {

// With four steps, done 1, 2 and 4 show as 25, 50 and 100 percent.
constexpr int kInstallSteps = 4;
constexpr auto kUsbmuxdPoll = std::chrono::milliseconds(250);

bool UsbmuxdListsDevices()
{
    usbmuxd_device_info_t* list = nullptr;
    // A negative count means usbmuxd could not be reached; zero devices still counts as an answer.
    const int count = usbmuxd_get_device_list(&list);
    if (list != nullptr) usbmuxd_device_list_free(&list);
    return count >= 0;
}

}  // namespace

// What the worker uses: shared with it, so that it outlives a manager that stopped
// waiting for it.
struct CDeviceManager::Job {
    DriverInstallSetup setup;
    HWND owner = nullptr;
    // Atomic because the destructor writes it while the worker reads it.
    std::atomic<bool> stop{false};

    std::mutex mutex;
    std::condition_variable ended;
    // Guarded by mutex; only Worker sets it, as its last step.
    bool done = false;
};

DriverInstallSetup SystemDriverInstallSetup()
{
    DriverInstallSetup setup;
    setup.isInstalled = IsDebianPackageInstalled;
    setup.installCommand = ConfiguredInstallCommand;
    setup.usbmuxdAnswers = UsbmuxdListsDevices;
    return setup;
}

CDeviceManager::CDeviceManager() : CDeviceManager(SystemDriverInstallSetup()) {}

CDeviceManager::CDeviceManager(DriverInstallSetup setup) : m_job(std::make_shared<Job>())
{
    m_job->setup = std::move(setup);
}

CDeviceManager::~CDeviceManager()
{
    // Set before the wait so that a worker between packages skips the rest.
    m_job->stop = true;
    if (!m_worker.joinable()) return;
    bool done = false;
    {
        std::unique_lock lock(m_job->mutex);
        // The predicate form returns false when destroyWait runs out with done still false;
        // joining then could block indefinitely, so the thread is detached.
        done = m_job->ended.wait_for(lock, m_job->setup.destroyWait, [this] { return m_job->done; });
    }
    if (done)
        m_worker.join();
    else
        m_worker.detach();  // it holds the job; the installer it waits for ends on its own
}

bool CDeviceManager::StartDriverInstall(HWND owner) { return Start(owner, true); }

bool CDeviceManager::StartSupportInstall(HWND owner) { return Start(owner, false); }

bool CDeviceManager::IsSupportInstalled() const
{
    const auto& isInstalled = m_job->setup.isInstalled;
    return isInstalled && isInstalled(kUsbDriverPackage) && isInstalled(kMobileDeviceSupportPackage);
}

bool CDeviceManager::Start(HWND owner, bool driverJob)
{
    // A started worker stays joinable until destruction, so each manager runs at most one job.
    if (m_worker.joinable()) return false;
    m_job->owner = owner;
    // std::thread copies m_job, giving the worker its own reference.
    m_worker = std::thread(&CDeviceManager::Worker, m_job, driverJob);
    return true;
}

void CDeviceManager::PostProgress(HWND owner, UINT message, int done, int total, const wchar_t* textKey)
{
    if (owner == nullptr) return;
    auto info = std::make_unique<DriverProgressInfo>();
    // Example: done 1 of total 3 is 33.33, truncated to 33; total 0 gives 0 instead of dividing by
    // zero.
    info->percent = total == 0 ? 0 : static_cast<int>(static_cast<float>(done) * 100.0f / static_cast<float>(total));
    info->text = textKey != nullptr ? LoadLangString(textKey, L"UI")
                                    : std::to_wstring(done) + L"/" + std::to_wstring(total);
    info->textKey = textKey;
    PostPayload(owner, message, std::move(info));
}

void CDeviceManager::Worker(const std::shared_ptr<Job>& job, bool driverJob)
{
    // The restart, the flag and the usbmuxd check run only after a successful install; the &&
    // keeps a failed job from asking usbmuxd.
    bool succeeded = driverJob ? InstallDriverPackage(*job) : InstallSupportPackage(*job);
    if (succeeded && driverJob) RestartAppleUsbDevice(job->setup.sysfsRoot);
    if (succeeded && !driverJob) SetNewDriveFlag();
    succeeded = succeeded && DeviceSupportAnswers(*job);
    ::PostMessage(job->owner, WM_DRIVER_DONE, succeeded ? 1 : 0, 0);
    std::lock_guard lock(job->mutex);
    job->done = true;
    job->ended.notify_all();
}

bool CDeviceManager::InstallDriverPackage(Job& job)
{
    PostProgress(job.owner, WM_DRIVER_DOWNLOAD_PROGRESS, 0, 100, L"DrviceDownload");
    return RunDriverMsi(job);
}

bool CDeviceManager::InstallSupportPackage(Job& job)
{
    PostProgress(job.owner, WM_DRIVER_DOWNLOAD_PROGRESS, 0, 100, L"DrviceDownload");
    return RunSupportMsi(job);
}

const wchar_t* CDeviceManager::InstallTextKey(const Job& job, bool driverJob)
{
    // Without an isInstalled check every package counts as missing.
    const auto missing = [&job](const char* package) { return !job.setup.isInstalled || !job.setup.isInstalled(package); };
    const bool usbmuxd = driverJob && missing(kUsbDriverPackage);
    const bool tools = missing(kMobileDeviceSupportPackage);
    // Driver job with only the utilities present gives the usbmuxd text; with both or neither
    // present it gives the generic text; the support job always gives the tools text.
    if (usbmuxd && !tools) return L"DrviceInstallUsbmuxd";
    if (!driverJob || (tools && !usbmuxd)) return L"DrviceInstallTools";
    return L"DrviceInstall";
}

bool CDeviceManager::RunDriverMsi(Job& job)
{
    const wchar_t* text = InstallTextKey(job, true);
    PostProgress(job.owner, WM_DRIVER_INSTALL_PROGRESS, 0, kInstallSteps, text);
    PostProgress(job.owner, WM_DRIVER_INSTALL_PROGRESS, 1, kInstallSteps, text);
    if (!InstallPackage(job, kUsbDriverPackage)) return false;
    PostProgress(job.owner, WM_DRIVER_INSTALL_PROGRESS, 2, kInstallSteps, text);
    if (!InstallPackage(job, kMobileDeviceSupportPackage)) return false;
    PostProgress(job.owner, WM_DRIVER_INSTALL_PROGRESS, 4, kInstallSteps, text);
    return true;
}

bool CDeviceManager::RunSupportMsi(Job& job)
{
    const wchar_t* text = InstallTextKey(job, false);
    PostProgress(job.owner, WM_DRIVER_INSTALL_PROGRESS, 0, kInstallSteps, text);
    PostProgress(job.owner, WM_DRIVER_INSTALL_PROGRESS, 1, kInstallSteps, text);
    if (!InstallPackage(job, kMobileDeviceSupportPackage)) return false;
    PostProgress(job.owner, WM_DRIVER_INSTALL_PROGRESS, 4, kInstallSteps, text);
    return true;
}

bool CDeviceManager::InstallPackage(Job& job, const char* package)
{
    // An installed package succeeds even after stop was set.
    if (job.setup.isInstalled && job.setup.isInstalled(package)) return true;
    if (job.stop) return false;
    const std::vector<std::string> command =
        job.setup.installCommand ? job.setup.installCommand() : std::vector<std::string>();
    return InstallDebianPackage(command, package);
}

bool CDeviceManager::DeviceSupportAnswers(Job& job)
{
    // With no Apple device on the bus nothing depends on usbmuxd, so the job succeeds without
    // asking it.
    if (CountAppleUsbDevices(job.setup.sysfsRoot) == 0) return true;
    if (!job.setup.usbmuxdAnswers) return false;
    const auto end = std::chrono::steady_clock::now() + job.setup.usbmuxdWait;
    // usbmuxd is asked at least once, then every 250 ms until it answers, the wait ends or stop is
    // set.
    for (;;) {
        if (job.setup.usbmuxdAnswers()) return true;
        if (job.stop || std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(kUsbmuxdPoll);
    }
}
