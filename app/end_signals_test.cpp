// The signals that end the program from outside (the session's end, Ctrl+C, the terminal's
// end) end it as closing its window does: the run function, in a child process on the
// display, opens an encrypted backup of the computer's list; the signal, when the copy is
// open or while it is being made, leaves the run's normal exit code and no copy behind. Two
// such programs at once keep each other's copies.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "backup/decrypt/tests/encrypted_backup_builder.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/core/window.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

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

// The child: the program's run on the display, with the decrypted copies going to the
// drive. Once the main window is up it opens the encrypted backup of the list with its
// password and writes the page it came to into the ready file.
int RunWithTheEncryptedBackupOpen(std::shared_ptr<const DecryptDrives> drive, const std::string& ready)
{
    if (!DuiLib::InitDisplayBackend()) return 100;
    RunFoundationStartup({Utf8ToWide(TESSALY_PROGRAM_DIR), {}, nullptr});
    LanguageId = 0;
    ::setenv("USBMUXD_SOCKET_ADDRESS", "UNIX:/nonexistent/usbmuxd", 1);
    AppParts parts;
    parts.makeMainFrameParts = [drive] {
        MainFrameParts frameParts;
        frameParts.decryptDrives = drive;
        return frameParts;
    };
    PasswordAnswerer password;
    password.password = L"secret";
    WindowWatcher opener([&ready](CWindowWnd* window) {
        auto* frame = dynamic_cast<CMainFrame*>(window);
        if (frame == nullptr) return false;
        // From the main loop, not from inside this watcher's timer.
        PostToUiThread([frame, ready] {
            static_cast<COptionUI*>(frame->m_pm.FindControl(L"iTunes-Recovery"))->Activate();
            PumpUntil([frame] { return SelectListedBackup(*frame, kEncryptedId); });
            auto* tab = dynamic_cast<CTabLayoutUI*>(frame->m_pm.FindControl(L"tabBackup"));
            std::ofstream(ready) << (tab != nullptr ? tab->GetCurSel() : -1);
        });
        return true;
    });
    return RunStartedProgram(L"/noWelcome", parts);
}

// Each signal while the decrypted backup is open, and one while it is being decrypted.
// The user's encrypted backup in the sandbox's backup folder, and no help page opened at
// the first start.
void WriteEncryptedBackup(StartupSandbox& sandbox)
{
    sandbox.WriteUserFile("oem.ini", "[Other]\nOpenTutorial=0\n");
    const fs::path backup = fs::path(sandbox.ConfigHome()) / "Apple Computer/MobileSync/backup" / kEncryptedId;
    fs::create_directories(backup);
    EncryptedBackupBuilder builder(backup.string(), SyntheticBackupOptions{});
    builder.AddFile({.fileId = std::string(40, 'a'), .content = "data"});
    builder.Finish();
}

TEST(EndSignals, EachEndsTheRunAsACloseAndNoDecryptedCopyStays)
{
    const struct {
        int number;
        bool whileDecrypting;
    } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.number)) +
                     (c.whileDecrypting ? " while decrypting" : " with the copy open"));
        StartupSandbox sandbox;
        WriteEncryptedBackup(sandbox);
        const fs::path drive = fs::path(sandbox.Home()) / "drive";
        fs::create_directories(drive);
        const std::string root = drive.string() + "/";
        const std::string ready = sandbox.Home() + "/ready";

        ForkedChild child([&] {
            std::shared_ptr<const DecryptDrives> drives = c.whileDecrypting
                                                              ? std::make_shared<HeldDecryptDrive>(root, ready)
                                                              : std::make_shared<TestDecryptDrive>(root);
            return RunWithTheEncryptedBackupOpen(std::move(drives), ready);
        });
        ASSERT_TRUE(child.Started());
        const std::string step = c.whileDecrypting ? "decrypting" : "3";
        ASSERT_TRUE(child.WaitFor([&] { return ScopedTempFolder::Read(ready) == step; }, std::chrono::seconds(120)))
            << "the backup was not opened: " << ScopedTempFolder::Read(ready);
        if (!c.whileDecrypting) {
            const std::vector<std::string> copies = ScopedTempFolder::Listing((drive / kDecryptWorkFolderName).string());
            ASSERT_EQ(copies.size(), 1u);
            ASSERT_TRUE(fs::exists(drive / kDecryptWorkFolderName / copies[0] / kEncryptedId / "Manifest.db"));
        }

        ASSERT_TRUE(child.Signal(c.number));
        EXPECT_EQ(child.WaitForExit(std::chrono::seconds(60)), 0);
        EXPECT_FALSE(fs::exists(drive / kDecryptWorkFolderName));
    }
}

// Two programs of the user in two sessions (one program runs per session) open the same
// encrypted backup on the same drive: the second one's start-up and decryption leave the copy
// the first one reads alone, and each copy goes with its own program.
TEST(EndSignals, TwoProgramsInTwoSessionsKeepEachOthersDecryptedCopies)
{
    StartupSandbox sandbox;
    WriteEncryptedBackup(sandbox);
    const fs::path work = fs::path(sandbox.Drive()) / kDecryptWorkFolderName;
    auto program = [&sandbox](const std::string& session) {
        const std::string runtime = sandbox.RuntimeDir() + "/" + session;
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        return std::make_unique<ForkedChild>([&sandbox, runtime] {
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            return RunWithTheEncryptedBackupOpen(std::make_shared<TestDecryptDrive>(sandbox.Drive() + "/"),
                                                 runtime + "/ready");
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
    EXPECT_EQ(ScopedTempFolder::Listing(work.string()), firstCopy);
    ASSERT_TRUE(first->Signal(SIGTERM));
    EXPECT_EQ(first->WaitForExit(std::chrono::seconds(60)), 0);
    EXPECT_FALSE(fs::exists(work));
}

}  // namespace
