// The program's end. The signals that end it from outside (the session's end, Ctrl+C, the
// terminal's end) end it as closing its window does, and the loss of its display ends it
// too: the run function, in a child process on the display, opens an encrypted backup of the
// computer's list, and however the program ends, the copy remover deletes the decrypted copy
// once the process has gone, on a drive so slow that the window could never wait for it.
// The bound on the end holds while a thread is stuck holding a lock the end takes, and while
// the window's thread is busy when the signal comes: the forced end says so in the log and
// does not end with 0. Two such programs at once keep each other's copies.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/copy_remover.h"
#include "app/end_deadline.h"
#include "app/program.h"
#include "backup/decrypt/tests/encrypted_backup_builder.h"
#include "foundation/diagnostics/log.h"
#include "foundation/diagnostics/log_unlocked.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/core/window.h"
#include "platform/process/child_process.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

// The test's slow drive, in the copy remover's process only (its removal turns it on): the
// first file removed waits until the test opens the gate, and every file takes a millisecond.
// So the program ends while its copy is whole, and the test sees the remover delete it after.
namespace slow_drive {
char g_gate[4096] = {};  // the gate's file, named before the program's process is forked
bool g_slow = false;
}  // namespace slow_drive

extern "C" int unlinkat(int folder, const char* name, int flags) noexcept
{
    if (slow_drive::g_slow) {
        static bool opened = false;
        struct stat gate {};
        for (int waited = 0; !opened && waited < 120000 && ::stat(slow_drive::g_gate, &gate) != 0; waited += 10)
            ::usleep(10000);
        opened = true;
        ::usleep(1000);
    }
    return static_cast<int>(::syscall(SYS_unlinkat, folder, name, flags));
}

namespace {

namespace fs = std::filesystem;
using namespace mainframe_test;

constexpr char kEncryptedId[] = "0123456789abcdef0123456789abcdef01234567";

// A forked child that runs body and ends with its result; killed when the test ends first.
class ForkedChild {
public:
    explicit ForkedChild(const std::function<int()>& body)
    {
        std::fflush(stdout);  // the child must not write the parent's pending lines again
        m_pid = ::fork();
        if (m_pid == 0) ::_exit(body());
    }
    ~ForkedChild()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    bool Started() const { return m_pid > 0; }
    bool Signal(int number) const { return ::kill(m_pid, number) == 0; }
    // Waits until done() holds or the child ends; true when done() held.
    bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until || Ended()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    // The exit code within the time; -1 when it runs on or ended by a signal.
    int WaitForExit(std::chrono::seconds limit)
    {
        WaitFor([this] { return Ended(); }, limit);
        return m_ended && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }

private:
    bool Ended()
    {
        if (!m_ended && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_ended = true;
        return m_ended;
    }

    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
};

// The test's drive, where a decryption holds at its start until the program was asked to
// end, and a moment longer: the signal comes while the worker runs, and the window would go
// on before the copy is there.
class HeldDecryptDrive final : public TestDecryptDrive {
public:
    HeldDecryptDrive(std::string root, std::string ready) : TestDecryptDrive(std::move(root)), m_ready(std::move(ready))
    {
    }
    std::optional<std::uint64_t> FreeClusters(const std::string& root) const override
    {
        std::ofstream(m_ready) << "decrypting";
        while (!CUiMessageLoop::Get().IsQuitPending()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return TestDecryptDrive::FreeClusters(root);
    }

private:
    std::string m_ready;
};

// An X server of the test's own, which the test can take away from the program on it.
class OwnXServer {
public:
    OwnXServer()
    {
        int ends[2];
        if (::pipe(ends) != 0) return;
        SpawnResult server =
            ChildProcess::Start({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, false,
                                ends[1]);
        ::close(ends[1]);
        // It writes its display's number once it takes clients.
        std::string number;
        pollfd readable{ends[0], POLLIN, 0};
        char digit = 0;
        while (server.ok() && ::poll(&readable, 1, 20000) > 0 && ::read(ends[0], &digit, 1) == 1 && digit != '\n')
            number += digit;
        ::close(ends[0]);
        m_server = std::move(server.child);
        if (!number.empty()) m_name = ":" + number;
    }
    ~OwnXServer() { Stop(); }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // Empty when it did not start.
    const std::string& Name() const { return m_name; }
    void Stop()
    {
        if (m_server.Terminate()) m_server.Wait();
    }

private:
    ChildProcess m_server;
    std::string m_name;
};

// The child: the program's run on the display, set up as the program sets itself up (a copy
// remover forked first, the main window leaving its copy to it, the bound on the end armed by
// the window's end and by the signals), with the decrypted copies going to the drive. Once the
// main window is up, `onWindow` runs on the main loop.
struct ProgramInChild {
    std::shared_ptr<const DecryptDrives> drives;
    std::chrono::milliseconds endBound{std::chrono::minutes(2)};
    std::function<void(CMainFrame&)> onWindow;
};

int RunProgramInChild(const ProgramInChild& program)
{
    const CCopyRemover copyRemover([] {
        slow_drive::g_slow = true;
        DeleteDecryptWorkFolders(SystemDecryptDrives());
    });
    if (!DuiLib::InitDisplayBackend()) return 100;
    RunFoundationStartup({Utf8ToWide(TESSALY_PROGRAM_DIR), {}, nullptr});
    LanguageId = 0;
    ::setenv("USBMUXD_SOCKET_ADDRESS", "UNIX:/nonexistent/usbmuxd", 1);
    const CEndDeadline endDeadline(program.endBound);
    AppParts parts;
    parts.makeMainFrameParts = [&program] {
        MainFrameParts frameParts;
        frameParts.decryptDrives = program.drives;
        frameParts.decryptedCopyOutlivesWindow = true;
        return frameParts;
    };
    parts.endBegins = [&endDeadline] { endDeadline.Arm(); };
    parts.endDeadline = &endDeadline;
    PasswordAnswerer password;
    password.password = L"secret";
    WindowWatcher opener([&program](CWindowWnd* window) {
        auto* frame = dynamic_cast<CMainFrame*>(window);
        if (frame == nullptr) return false;
        // From the main loop, not from inside this watcher's timer.
        PostToUiThread([frame, &program] { program.onWindow(*frame); });
        return true;
    });
    return RunStartedProgram(L"/noWelcome", parts);
}

// Opens the encrypted backup of the list with its password and writes the page it came to
// into the ready file.
std::function<void(CMainFrame&)> OpenTheEncryptedBackup(const std::string& ready)
{
    return [ready](CMainFrame& frame) {
        static_cast<COptionUI*>(frame.m_pm.FindControl(L"iTunes-Recovery"))->Activate();
        PumpUntil([&frame] { return SelectListedBackup(frame, kEncryptedId); });
        auto* tab = dynamic_cast<CTabLayoutUI*>(frame.m_pm.FindControl(L"tabBackup"));
        std::ofstream(ready) << (tab != nullptr ? tab->GetCurSel() : -1);
    };
}

// The user's encrypted backup of that many files in the sandbox's backup folder, and no help
// page opened at the first start.
void WriteEncryptedBackup(StartupSandbox& sandbox, int files)
{
    sandbox.WriteUserFile("oem.ini", "[Other]\nOpenTutorial=0\n");
    const fs::path backup = fs::path(sandbox.ConfigHome()) / "Apple Computer/MobileSync/backup" / kEncryptedId;
    fs::create_directories(backup);
    EncryptedBackupBuilder builder(backup.string(), SyntheticBackupOptions{});
    for (int i = 0; i < files; ++i) {
        char fileId[41];
        std::snprintf(fileId, sizeof fileId, "%040x", i);
        builder.AddFile({.fileId = fileId, .content = "data " + std::to_string(i)});
    }
    builder.Finish();
}

// Whether the condition comes within the time, asked every 50 ms.
bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Each signal while the decrypted backup is open, one while it is being decrypted, and the
// display going away: the process ends (with the run's 0 after a signal, not by the bound)
// while the remover still waits at the slow drive's gate, so the window's end did not wait for
// the copy; once the gate opens, the remover deletes the copy and the work folder.
TEST(EndSignals, HoweverTheProgramEndsTheRemoverDeletesItsCopyAfterIt)
{
    constexpr int kDisplayLost = 0;
    const struct {
        int end;  // the signal, or kDisplayLost
        bool whileDecrypting;
    } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}, {kDisplayLost, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.end == kDisplayLost ? "the display's loss" : strsignal(c.end)) +
                     (c.whileDecrypting ? " while decrypting" : " with the copy open"));
        StartupSandbox sandbox;
        WriteEncryptedBackup(sandbox, 400);
        const fs::path work = fs::path(sandbox.Drive()) / kDecryptWorkFolderName;
        const std::string ready = sandbox.Home() + "/ready";
        const std::string gate = sandbox.Home() + "/gate";
        std::snprintf(slow_drive::g_gate, sizeof slow_drive::g_gate, "%s", gate.c_str());
        std::optional<OwnXServer> display;
        if (c.end == kDisplayLost) {
            display.emplace();
            ASSERT_FALSE(display->Name().empty()) << "Xvfb did not start";
        }

        ForkedChild child([&] {
            if (display) {
                ::setenv("DISPLAY", display->Name().c_str(), 1);
                ::unsetenv("WAYLAND_DISPLAY");
            }
            const std::string root = sandbox.Drive() + "/";
            std::shared_ptr<const DecryptDrives> drives = c.whileDecrypting
                                                              ? std::make_shared<HeldDecryptDrive>(root, ready)
                                                              : std::make_shared<TestDecryptDrive>(root);
            return RunProgramInChild({.drives = std::move(drives), .onWindow = OpenTheEncryptedBackup(ready)});
        });
        ASSERT_TRUE(child.Started());
        const std::string step = c.whileDecrypting ? "decrypting" : "3";
        ASSERT_TRUE(child.WaitFor([&] { return ScopedTempFolder::Read(ready) == step; }, std::chrono::seconds(120)))
            << "the backup was not opened: " << ScopedTempFolder::Read(ready);
        if (!c.whileDecrypting) {
            const std::vector<std::string> copies = ScopedTempFolder::Listing(work.string());
            ASSERT_EQ(copies.size(), 1u);
            ASSERT_TRUE(fs::exists(work / copies[0] / kEncryptedId / "Manifest.db"));
        }

        if (c.end == kDisplayLost) {
            display->Stop();
            EXPECT_NE(child.WaitForExit(std::chrono::seconds(60)), -1) << "ended by itself";
        } else {
            ASSERT_TRUE(child.Signal(c.end));
            EXPECT_EQ(child.WaitForExit(std::chrono::seconds(60)), 0);
        }
        EXPECT_EQ(ScopedTempFolder::Listing(work.string()).size(), 1u) << "the copy waits for the remover";
        std::ofstream(gate) << "open";
        EXPECT_TRUE(Eventually([&] { return !fs::exists(work); }, std::chrono::seconds(120)))
            << ScopedTempFolder::Listing(work.string()).size() << " copies left";
    }
}

// Two programs of the user in two sessions (one program runs per session) open the same
// encrypted backup on the same drive: the second one's start-up and decryption leave the copy
// the first one reads alone, and each copy goes with its own program's remover.
TEST(EndSignals, TwoProgramsInTwoSessionsKeepEachOthersDecryptedCopies)
{
    StartupSandbox sandbox;
    WriteEncryptedBackup(sandbox, 1);
    const std::string gate = sandbox.Home() + "/gate";
    std::ofstream(gate) << "open";
    std::snprintf(slow_drive::g_gate, sizeof slow_drive::g_gate, "%s", gate.c_str());
    const fs::path work = fs::path(sandbox.Drive()) / kDecryptWorkFolderName;
    auto program = [&sandbox](const std::string& session) {
        const std::string runtime = sandbox.RuntimeDir() + "/" + session;
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        return std::make_unique<ForkedChild>([&sandbox, runtime] {
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            return RunProgramInChild({.drives = std::make_shared<TestDecryptDrive>(sandbox.Drive() + "/"),
                                      .onWindow = OpenTheEncryptedBackup(runtime + "/ready")});
        });
    };
    auto opened = [&sandbox](ForkedChild& child, const std::string& session) {
        const std::string ready = sandbox.RuntimeDir() + "/" + session + "/ready";
        return child.WaitFor([&] { return ScopedTempFolder::Read(ready) == "3"; }, std::chrono::seconds(120));
    };

    const std::unique_ptr<ForkedChild> first = program("first");
    ASSERT_TRUE(opened(*first, "first"));
    const std::vector<std::string> firstCopy = ScopedTempFolder::Listing(work.string());
    ASSERT_EQ(firstCopy.size(), 1u);
    const fs::path firstManifest = work / firstCopy[0] / kEncryptedId / "Manifest.db";
    ASSERT_TRUE(fs::exists(firstManifest));

    const std::unique_ptr<ForkedChild> second = program("second");
    ASSERT_TRUE(opened(*second, "second"));
    EXPECT_EQ(ScopedTempFolder::Listing(work.string()).size(), 2u);
    EXPECT_TRUE(fs::exists(firstManifest));

    ASSERT_TRUE(second->Signal(SIGTERM));
    EXPECT_EQ(second->WaitForExit(std::chrono::seconds(60)), 0);
    EXPECT_TRUE(Eventually([&] { return ScopedTempFolder::Listing(work.string()) == firstCopy; },
                           std::chrono::seconds(120)));
    EXPECT_TRUE(fs::exists(firstManifest));
    ASSERT_TRUE(first->Signal(SIGTERM));
    EXPECT_EQ(first->WaitForExit(std::chrono::seconds(60)), 0);
    EXPECT_TRUE(Eventually([&] { return !fs::exists(work); }, std::chrono::seconds(120)));
}

// The window's thread busy (a call that does not return) when SIGTERM comes: the signal arms
// the bound itself, and the bound ends the process, says so in the log and not with 0.
TEST(EndSignals, ABusyWindowThreadEndsWithinTheBoundAndTheForcedEndIsLogged)
{
    StartupSandbox sandbox;
    WriteEncryptedBackup(sandbox, 1);
    const std::string busy = sandbox.Home() + "/busy";
    ForkedChild child([&] {
        return RunProgramInChild({.drives = std::make_shared<TestDecryptDrive>(sandbox.Drive() + "/"),
                                  .endBound = std::chrono::milliseconds(200),
                                  .onWindow = [busy](CMainFrame&) {
                                      std::ofstream(busy) << "busy";
                                      for (;;) ::pause();
                                  }});
    });
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitFor([&] { return fs::exists(busy); }, std::chrono::seconds(120)));
    ASSERT_TRUE(child.Signal(SIGTERM));
    EXPECT_EQ(child.WaitForExit(std::chrono::seconds(60)), kForcedEndCode);
    EXPECT_NE(ScopedTempFolder::Read(sandbox.UserDir() + "/run.dat").find("The program's end took longer than 200 ms"),
              std::string::npos);
}

// A thread stuck while it holds a lock that the end takes next (the log's for a line, stdio's
// for the last flush): the forced end takes neither, logs and ends the process with its code.
TEST(EndDeadline, AThreadStuckHoldingALockOfTheEndDoesNotHoldTheForcedEnd)
{
    const struct {
        const char* lock;
        std::function<void()> hold;
        std::function<void()> end;  // the end's step that waits for the lock
    } cases[] = {
        {"the log's", [] { LogLock().lock(); }, [] { WriteLogLineA("the end goes on"); }},
        {"stdout's", [] { ::flockfile(stdout); }, [] { EndProcess(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lock) + " lock");
        ScopedTempFolder folder;
        const std::string log = folder.File("run.dat");
        ForkedChild child([&] {
            SetLogFilePath(Utf8ToWide(log));
            std::atomic<bool> held{false};
            std::thread([&c, &held] {
                c.hold();
                held = true;
                for (;;) ::pause();
            }).detach();
            while (!held) std::this_thread::yield();
            const CEndDeadline deadline(std::chrono::milliseconds(100));
            deadline.Arm();
            c.end();
            return 0;
        });
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(child.WaitForExit(std::chrono::seconds(60)), kForcedEndCode);
        EXPECT_NE(ScopedTempFolder::Read(log).find("The program's end took longer than 100 ms"), std::string::npos);
    }
}

}  // namespace
