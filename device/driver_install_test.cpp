// The device support install with a recording installer script, a fake package check, a
// fake sysfs and the fake usbmuxd (or a socket where nothing listens): the messages of each
// job, installed packages skipped, failures, the usbmuxd check, the Apple devices restarted
// and a keyboard left alone, and a manager destroyed while its installer runs.
#include "device/device_manager.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "device/apple_usb_devices.h"
#include "device/driver_packages.h"
#include "device/driver_progress.h"
#include "device/tests/fakedevice/fake_device_fixture.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/app_settings.h"
#include "foundation/startup/startup_sandbox.h"
#include "foundation/settings/data_folders.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/window_messages.h"
#include "platform/text/utf.h"
#include "platform/winmsg_fake/fake_message_dispatcher.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One message of a job as the owner sees it.
struct Seen {
    UINT msg;
    int value;          // percent, or the done flag
    std::wstring text;  // of a progress message
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out)
{
    *out << seen.msg - WM_USER << ":" << seen.value << ":" << WideToUtf8(seen.text);
}

class driver_install : public FakeDeviceFixture {
protected:
    void SetUp() override
    {
        FakeDeviceFixture::SetUp();
        ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
        LanguageId = 0;
        SetMessageDispatcher(&m_windows);
        m_owner = m_windows.CreateWindow();
        // The installer writes each package down ("<args> <package>") and fails for the
        // packages named in "fail"; with "hold" present it waits for "release".
        m_installer = m_folder + "/record-install";
        std::ofstream(m_installer) << "#!/bin/sh\n"
                                   << "echo \"$*\" >> '" << m_folder << "/installed'\n"
                                   << "if [ -e '" << m_folder << "/hold' ]; then\n"
                                   << "  while [ ! -e '" << m_folder << "/release' ]; do sleep 0.02; done\n"
                                   << "fi\n"
                                   << "for p in $(cat '" << m_folder << "/fail' 2>/dev/null); do\n"
                                   << "  [ \"$p\" = \"$2\" ] && exit 1\n"
                                   << "done\nexit 0\n";
        fs::permissions(m_installer, fs::perms::owner_all);
    }
    void TearDown() override
    {
        SetMessageDispatcher(nullptr);
        FakeDeviceFixture::TearDown();
    }

    DriverInstallSetup JobSetup()
    {
        DriverInstallSetup setup = SystemDriverInstallSetup();  // the real usbmuxd probe
        setup.isInstalled = [this](const std::string& package) {
            std::lock_guard lock(m_mutex);
            return m_installedBefore.contains(package);
        };
        setup.installCommand = [this] { return std::vector<std::string>{m_installer, "--yes"}; };
        setup.sysfsRoot = m_folder + "/sys";
        setup.usbmuxdWait = 300ms;
        return setup;
    }
    // A USB device in the fake sysfs; an Apple one gets a pipe as "authorized" that keeps
    // what is written to it.
    void AddUsbDevice(const std::string& name, const std::string& vendor, const std::string& product)
    {
        const fs::path device = fs::path(m_folder) / "sys/bus/usb/devices" / name;
        fs::create_directories(device);
        std::ofstream(device / "idVendor") << vendor << "\n";
        std::ofstream(device / "idProduct") << product << "\n";
        if (vendor != "05ac") {
            std::ofstream(device / "authorized") << "1\n";
            return;
        }
        ASSERT_EQ(mkfifo((device / "authorized").c_str(), 0600), 0);
        m_pipes[name] = open((device / "authorized").c_str(), O_RDWR | O_NONBLOCK);
    }
    std::string WrittenTo(const std::string& name)
    {
        char buffer[16] = {};
        const ssize_t got = read(m_pipes[name], buffer, sizeof buffer);
        close(m_pipes[name]);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    }
    // The messages of a job, up to its WM_DRIVER_DONE.
    std::vector<Seen> Messages()
    {
        std::vector<Seen> seen;
        for (int i = 0; i < 3000 && (seen.empty() || seen.back().msg != WM_DRIVER_DONE); ++i) {
            m_windows.WaitForPosts(1, 10ms);
            for (const RecordedMessage& message : m_windows.TakePosted()) {
                if (message.msg == WM_DRIVER_DONE) {
                    seen.push_back({message.msg, static_cast<int>(message.wParam), L""});
                    continue;
                }
                const std::unique_ptr<DriverProgressInfo> info = TakePayload<DriverProgressInfo>(message.wParam);
                seen.push_back({message.msg, info->percent, info->text});
            }
        }
        return seen;
    }
    std::vector<std::string> Installed()
    {
        std::ifstream in(m_folder + "/installed");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    FakeMessageDispatcher m_windows;
    HWND m_owner = nullptr;
    std::string m_installer;
    // The user's own folders (config, runtime, home), never the machine's.
    StartupSandbox m_user;
    std::mutex m_mutex;
    std::set<std::string> m_installedBefore;
    std::map<std::string, int> m_pipes;
};

Seen Download(int percent) { return {WM_DRIVER_DOWNLOAD_PROGRESS, percent, LoadLangString(L"DrviceDownload", L"UI")}; }
// The install text names the packages that the job installs.
Seen Install(int percent, const wchar_t* key = L"DrviceInstall")
{
    return {WM_DRIVER_INSTALL_PROGRESS, percent, LoadLangString(key, L"UI")};
}
Seen InstallTools(int percent) { return Install(percent, L"DrviceInstallTools"); }
Seen Done(int succeeded) { return {WM_DRIVER_DONE, succeeded, L""}; }

TEST_F(driver_install, EachJobReportsItsStepsAndInstallsWhatIsMissing)
{
    struct JobCase {
        const char* what;
        bool driverJob;
        std::set<std::string> installedBefore;
        std::string failing;
        std::vector<Seen> messages;
        std::vector<std::string> installed;
        bool newDrive;
    };
    const std::string usbmuxd = "--yes usbmuxd";
    const std::string utils = "--yes libimobiledevice-utils";
    const JobCase cases[] = {
        {"driver job", true, {}, "", {Download(0), Install(0), Install(25), Install(50), Install(100), Done(1)},
         {usbmuxd, utils}, false},
        {"driver job, usbmuxd there", true, {"usbmuxd"}, "",
         {Download(0), InstallTools(0), InstallTools(25), InstallTools(50), InstallTools(100), Done(1)}, {utils}, false},
        {"driver job, utilities there", true, {"libimobiledevice-utils"}, "",
         {Download(0), Install(0, L"DrviceInstallUsbmuxd"), Install(25, L"DrviceInstallUsbmuxd"),
          Install(50, L"DrviceInstallUsbmuxd"), Install(100, L"DrviceInstallUsbmuxd"), Done(1)},
         {usbmuxd}, false},
        {"driver job, both there", true, {"usbmuxd", "libimobiledevice-utils"}, "",
         {Download(0), Install(0), Install(25), Install(50), Install(100), Done(1)}, {}, false},
        {"driver job, usbmuxd fails", true, {}, "usbmuxd", {Download(0), Install(0), Install(25), Done(0)}, {usbmuxd},
         false},
        {"driver job, utilities fail", true, {}, "libimobiledevice-utils",
         {Download(0), Install(0), Install(25), Install(50), Done(0)}, {usbmuxd, utils}, false},
        {"support job", false, {}, "", {Download(0), InstallTools(0), InstallTools(25), InstallTools(100), Done(1)},
         {utils}, true},
        {"support job fails", false, {}, "libimobiledevice-utils",
         {Download(0), InstallTools(0), InstallTools(25), Done(0)}, {utils}, false},
    };
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(m_folder + "/installed");
        fs::remove_all(m_user.ConfigHome());
        InitDataFolders();  // the per-user folder of "oem.ini"
        std::ofstream(m_folder + "/fail") << c.failing;
        m_installedBefore = c.installedBefore;
        {
            CDeviceManager manager(JobSetup());
            ASSERT_TRUE(c.driverJob ? manager.StartDriverInstall(m_owner) : manager.StartSupportInstall(m_owner));
            EXPECT_FALSE(manager.StartSupportInstall(m_owner)) << "one job per manager";
            EXPECT_EQ(Messages(), c.messages);
        }
        EXPECT_EQ(Installed(), c.installed);
        EXPECT_EQ(GetNewDriveFlag(), c.newDrive);
    }
}

TEST_F(driver_install, TheInstallerCommandComesFromTheSettings)
{
    theSettings.userSettingsPath = Utf8ToWide(m_folder + "/user/Config.ini");
    theSettings.programSettingsPath = Utf8ToWide(m_folder + "/program/Config.ini");
    EXPECT_EQ(ConfiguredInstallCommand(), (std::vector<std::string>{"pkexec", "apt-get", "install", "--yes"}));
    fs::create_directories(m_folder + "/user");
    std::ofstream(m_folder + "/user/Config.ini") << "[Driver]\nInstallCommand=" << m_installer << "  -y\t--quiet\n";
    EXPECT_EQ(ConfiguredInstallCommand(), (std::vector<std::string>{m_installer, "-y", "--quiet"}));
    std::ofstream(m_folder + "/user/Config.ini") << "[Driver]\nInstallCommand=\n";
    EXPECT_TRUE(ConfiguredInstallCommand().empty());
    // No command: the missing package cannot be installed and the job fails.
    DriverInstallSetup setup = JobSetup();
    setup.installCommand = ConfiguredInstallCommand;
    CDeviceManager manager(setup);
    ASSERT_TRUE(manager.StartSupportInstall(m_owner));
    EXPECT_EQ(Messages().back(), Done(0));
    EXPECT_TRUE(Installed().empty());
    theSettings.userSettingsPath.clear();
    theSettings.programSettingsPath.clear();
}

TEST_F(driver_install, AppleDevicesAreRestartedAndUsbmuxdMustAnswer)
{
    AddUsbDevice("1-1", "05ac", "12a8");  // an iPhone
    AddUsbDevice("1-2", "05ac", "1290");  // an older one
    AddUsbDevice("1-3", "046d", "c31c");  // a keyboard
    AddUsbDevice("2-1", "05ac", "0250");  // an Apple keyboard: not a mobile device
    fs::remove(fs::path(m_folder) / "sys/bus/usb/devices/2-1/authorized");
    fs::create_directories(fs::path(m_folder) / "sys/bus/usb/devices/1-1:1.0");  // an interface
    EXPECT_EQ(CountAppleUsbDevices(m_folder + "/sys"), 2);

    m_installedBefore = {"usbmuxd", "libimobiledevice-utils"};
    {
        CDeviceManager manager(JobSetup());  // the fake usbmuxd answers
        ASSERT_TRUE(manager.StartDriverInstall(m_owner));
        EXPECT_EQ(Messages().back(), Done(1));
    }
    EXPECT_EQ(WrittenTo("1-1"), "01");
    EXPECT_EQ(WrittenTo("1-2"), "01");
    std::ifstream keyboard(fs::path(m_folder) / "sys/bus/usb/devices/1-3/authorized");
    std::string state;
    std::getline(keyboard, state);
    EXPECT_EQ(state, "1");

    // usbmuxd silent: with an Apple device on the bus the support does not work.
    setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + m_folder + "/nobody-listens").c_str(), 1);
    fs::remove_all(fs::path(m_folder) / "sys/bus/usb/devices/1-2");
    AddUsbDevice("1-2", "05ac", "1290");
    {
        CDeviceManager manager(JobSetup());
        ASSERT_TRUE(manager.StartSupportInstall(m_owner));
        EXPECT_EQ(Messages().back(), Done(0));
    }
    // Without one, usbmuxd is not asked.
    fs::remove_all(fs::path(m_folder) / "sys/bus/usb/devices");
    {
        CDeviceManager manager(JobSetup());
        ASSERT_TRUE(manager.StartDriverInstall(m_owner));
        EXPECT_EQ(Messages().back(), Done(1));
    }
}

TEST_F(driver_install, ProgressRecords)
{
    CDeviceManager::PostProgress(m_owner, WM_DRIVER_INSTALL_PROGRESS, 1, 3, nullptr);
    CDeviceManager::PostProgress(m_owner, WM_DRIVER_INSTALL_PROGRESS, 5, 0, nullptr);
    CDeviceManager::PostProgress(nullptr, WM_DRIVER_INSTALL_PROGRESS, 1, 1, nullptr);
    // A text of the language comes with its key, for the receiver to follow a language switch.
    CDeviceManager::PostProgress(m_owner, WM_DRIVER_INSTALL_PROGRESS, 2, 4, L"DrviceInstall");
    std::vector<Seen> seen;
    std::vector<std::wstring> keys;
    for (const RecordedMessage& message : m_windows.TakePosted()) {
        const std::unique_ptr<DriverProgressInfo> info = TakePayload<DriverProgressInfo>(message.wParam);
        seen.push_back({message.msg, info->percent, info->text});
        keys.emplace_back(info->textKey != nullptr ? info->textKey : L"(none)");
    }
    EXPECT_EQ(seen, (std::vector<Seen>{{WM_DRIVER_INSTALL_PROGRESS, 33, L"1/3"},
                                       {WM_DRIVER_INSTALL_PROGRESS, 0, L"5/0"},
                                       Install(50)}));
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"(none)", L"(none)", L"DrviceInstall"}));
}

TEST_F(driver_install, AManagerDestroyedWhileItsInstallerRunsLeavesTheRestUndone)
{
    std::ofstream(m_folder + "/hold");
    DriverInstallSetup setup = JobSetup();
    setup.destroyWait = 50ms;
    {
        CDeviceManager manager(setup);
        ASSERT_TRUE(manager.StartDriverInstall(m_owner));
        for (int i = 0; i < 500 && Installed().empty(); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(Installed().size(), 1u);
    }  // returns after its short wait; the worker keeps what it uses
    std::ofstream(m_folder + "/release");
    const std::vector<Seen> seen = Messages();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), Done(0)) << "the stop flag skips the package not yet started";
    EXPECT_EQ(Installed(), std::vector<std::string>{"--yes usbmuxd"});
    // The worker posts its end as its last step; give it the moment to leave.
    std::this_thread::sleep_for(50ms);
}

}  // namespace
