// The program as a process: without a display it says so on one line and ends with 1; a
// second start brings the running window to the front and ends with 0; an end signal ends it
// within its bound while a device answers nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/end_deadline.h"
#include "device/tests/fakedevice/fake_device.h"
#include "device/tests/fakedevice/fake_usbmuxd.h"
#include "platform/drives/logical_drives.h"
#include "platform/testing/scoped_temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The program started in a private user environment (the display as given, or none).
class ProgramProcess {
public:
    ProgramProcess(const ScopedTempFolder& user, bool display, const std::string& errorFile = "/dev/null")
    {
        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('='));
            const bool replaced = name == "HOME" || name.starts_with("XDG_") || name.starts_with("LC_") ||
                                  name == "LANG" || name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
                                  name == kMountTableVariable || name == kSysfsRootVariable ||
                                  name == "USBMUXD_SOCKET_ADDRESS";
            if (!replaced || (display && (name == "DISPLAY" || name == "WAYLAND_DISPLAY"))) env.push_back(text);
        }
        for (const char* folder : {"home", "config", "runtime", "cache", "sys"}) fs::create_directories(user.File(folder));
        fs::permissions(user.File("runtime"), fs::perms::owner_all, fs::perm_options::replace);
        env.push_back("HOME=" + user.File("home"));
        env.push_back("XDG_CONFIG_HOME=" + user.File("config"));
        env.push_back("XDG_RUNTIME_DIR=" + user.File("runtime"));
        env.push_back("XDG_CACHE_HOME=" + user.File("cache"));
        env.push_back("LANG=C.UTF-8");
        // No drive, disk or device daemon of the machine: an empty mount table and sysfs, and
        // a device daemon nobody listens for.
        env.push_back(std::string(kMountTableVariable) + "=" + user.File("mounts"));
        env.push_back(std::string(kSysfsRootVariable) + "=" + user.File("sys"));
        env.push_back("USBMUXD_SOCKET_ADDRESS=UNIX:" + user.File("usbmuxd"));
        std::vector<char*> envp;
        for (std::string& text : env) envp.push_back(text.data());
        envp.push_back(nullptr);
        std::string program = TESSALY_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        m_started = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ProgramProcess()
    {
        if (m_started && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool Started() const { return m_started; }
    void Signal(int signal) const { ::kill(m_pid, signal); }
    // The exit code within the time; -1 when it runs on or ended otherwise.
    int WaitForExit(std::chrono::seconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_ended = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    bool m_started = false;
    bool m_ended = false;
};

// The first file of the name under the folder, or empty.
std::string FindFile(const std::string& folder, const std::string& name)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename() == name) return it->path().string();
    return {};
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST(ProgramProcessTest, WithoutADisplayItSaysSoOnOneLineAndEndsWith1)
{
    ScopedTempFolder user;
    const std::string errors = user.File("stderr.txt");
    ProgramProcess program(user, false, errors);
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(30)), 1);
    const std::string text = ScopedTempFolder::Read(errors);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST(ProgramProcessTest, ASecondStartBringsTheFirstToTheFrontAndEndsWith0)
{
    ScopedTempFolder user;
    ProgramProcess first(user, true);
    ASSERT_TRUE(first.Started());
    // The first answers once its instance socket is there; it raises its window once the
    // window exists: later starts are made until one found it, each ending with 0.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(user.File("runtime/tessaly-instance")); }, std::chrono::seconds(60)));
    auto raised = [&] {
        const std::string log = FindFile(user.File("config"), "run.dat");
        return !log.empty() && ScopedTempFolder::Read(log).find("brought the window to the front") != std::string::npos;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!raised() && std::chrono::steady_clock::now() < until) {
        ProgramProcess second(user, true);
        ASSERT_TRUE(second.Started());
        ASSERT_EQ(second.WaitForExit(std::chrono::seconds(30)), 0);
        WaitFor(raised, std::chrono::seconds(2));
    }
    EXPECT_TRUE(raised());
    EXPECT_EQ(first.WaitForExit(std::chrono::seconds(0)), -1);  // still running
}

// A device that stays connected and answers nothing: its first lockdown message holds its
// connection until the test lets go.
class Silence {
public:
    FakeMessageWatch Watch()
    {
        return [this](const FakeMessagePoint& point, plist_t) {
            if (point.channel != FakeChannel::kLockdown) return true;
            std::unique_lock lock(m_mutex);
            m_reached = true;
            m_changed.wait(lock, [this] { return m_released; });
            return false;
        };
    }
    bool Reached()
    {
        std::lock_guard lock(m_mutex);
        return m_reached;
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_released = false;
};

// The program started with a device plugged in that answers nothing from its first request:
// its facts are read on a thread that waits inside the library. An end signal still ends the
// process, within its bound and well before the library's own wait of 30 seconds would end
// that read (the margin holds on a loaded machine): by its own end, which cuts the device's
// connections, or, where that takes longer than the bound, by the bound.
TEST(ProgramProcessTest, AnEndSignalEndsItWhileADeviceAnswersNothing)
{
    ScopedTempFolder user;
    Silence silence;
    {
        FakeUsbmuxd mux(user.File("usbmuxd"));
        ASSERT_TRUE(mux.IsListening());
        auto device = std::make_shared<FakeDevice>(StandardFakeDeviceProfile("00008030-001A2B3C4D5E802E"));
        device->SetWatch(silence.Watch());
        mux.AttachTrusted(device);
        ProgramProcess program(user, true);
        ASSERT_TRUE(program.Started());
        const bool reached = WaitFor([&] { return silence.Reached(); }, std::chrono::seconds(60));
        if (reached) {
            program.Signal(SIGTERM);
            const int code = program.WaitForExit(std::chrono::seconds(20));
            EXPECT_TRUE(code == 0 || code == kForcedEndCode) << code;
        }
        silence.Release();
        ASSERT_TRUE(reached) << "the program never asked the device";
    }
}

}  // namespace
