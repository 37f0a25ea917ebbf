// CDeviceManager: installs the device support the program needs on a worker thread and
// reports to its owner window. The driver job installs usbmuxd and then
// libimobiledevice-utils and restarts the Apple devices on the bus so that usbmuxd takes
// them; the support job installs libimobiledevice-utils and marks the new driver in
// "oem.ini". Installed packages are skipped; the others go through the configured
// installer command (see driver_packages.h).
//
// Messages: WM_DRIVER_DOWNLOAD_PROGRESS once at 0 % ("DrviceDownload"; nothing is
// downloaded), WM_DRIVER_INSTALL_PROGRESS per step (its text names the packages the job
// installs: "DrviceInstall", "DrviceInstallUsbmuxd" or "DrviceInstallTools"), WM_DRIVER_DONE with 1
// only when the packages are installed and, with an Apple device on the bus, usbmuxd
// answers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/winmsg/window_message.h"

// What the jobs work with; the defaults are the system's.
struct DriverInstallSetup {
    std::function<bool(const std::string& package)> isInstalled;
    // The installer command; the package is appended.
    std::function<std::vector<std::string>()> installCommand;
    std::string sysfsRoot = "/sys";
    std::function<bool()> usbmuxdAnswers;
    // How long usbmuxd may take to answer after the devices were restarted.
    std::chrono::milliseconds usbmuxdWait{5000};
    // How long the destructor waits for the worker.
    std::chrono::milliseconds destroyWait{5000};
};

DriverInstallSetup SystemDriverInstallSetup();

class CDeviceManager {
public:
    CDeviceManager();
    explicit CDeviceManager(DriverInstallSetup setup);
    // Sets the stop flag (packages not yet started are skipped) and waits for the worker
    // for a while; a worker still running (an installer that waits for its password) keeps
    // what it uses and ends on its own.
    ~CDeviceManager();
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;

    // Start the job on a new thread; false when a job was started already.
    bool StartDriverInstall(HWND owner);
    bool StartSupportInstall(HWND owner);
    // Whether both packages of the device support are installed (nothing for a job to do).
    bool IsSupportInstalled() const;

    // Posts a DriverProgressInfo to the owner (when there is one): done x 100 / total in
    // single precision, truncated (0 when total is 0), and the text of the key in section
    // "UI" with the key (a literal), or "done/total" without a key.
    static void PostProgress(HWND owner, UINT message, int done, int total, const wchar_t* textKey);

private:
    struct Job;
    bool Start(HWND owner, bool driverJob);
    static void Worker(const std::shared_ptr<Job>& job, bool driverJob);
    // Driver job: the download notice, then RunDriverMsi.
    static bool InstallDriverPackage(Job& job);
    // Support job: the download notice, then RunSupportMsi.
    static bool InstallSupportPackage(Job& job);
    // Install progress 0 and 1 of 4; usbmuxd, step 2; libimobiledevice-utils, step 4.
    static bool RunDriverMsi(Job& job);
    // Install progress 0 and 1 of 4; libimobiledevice-utils, step 4.
    static bool RunSupportMsi(Job& job);
    // The key of the install text that names the job's packages still missing (all of the
    // job's when none is).
    static const wchar_t* InstallTextKey(const Job& job, bool driverJob);
    // Skipped when installed; false when it fails or the stop flag was set before it.
    static bool InstallPackage(Job& job, const char* package);
    // With an Apple device on the bus, usbmuxd must answer within the wait.
    static bool DeviceSupportAnswers(Job& job);

    std::shared_ptr<Job> m_job;
    std::thread m_worker;
};
