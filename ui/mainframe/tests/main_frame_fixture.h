// Test side of the main window: the window made headless in a private user environment,
// with the road's parts as recording fakes, the message boxes it opens answered and read,
// and the folder picker answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backup/decrypt/decrypt_drive.h"
#include "backup/decrypt/decrypt_process_dlg.h"
#include "backup/local/local_backup_list.h"
#include "device/apple_library.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/process_values.h"
#include "foundation/startup/startup_sandbox.h"
#include "foundation/ui/message_dlg.h"
#include "foundation/ui/skin_setup.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/core/message_loop.h"
#include "platform/duilib/core/test_support.h"
#include "platform/duilib/core/text_markers.h"
#include "platform/testing/ui_waits.h"
#include "platform/text/utf.h"
#include "ui/mainframe/main_frame.h"

// What only a scan sets, set by the tests.
class MainFrameProbe {
public:
    static void SetResultsMask(CMainFrame& frame, std::uint32_t mask) { frame.m_resultsMask = mask; }
    static void SetScanFinished(CMainFrame& frame, bool finished) { frame.m_scanFinished = finished; }
    static void SetMode(CMainFrame& frame, int mode) { frame.m_mode = mode; }
    static void SetDeletedOnly(CMainFrame& frame, bool deletedOnly) { frame.m_deletedOnly = deletedOnly; }
    // Whether a notice waits for its turn.
    static bool NoticesWait(CMainFrame& frame) { return !frame.m_waitingNotices.Empty(); }
    // How many devices the window has heard of, shown or not.
    static std::size_t AttachedDevices(const CMainFrame& frame) { return frame.m_attachedDevices.size(); }
    // The start's wait for devices whose encryption stayed off, cut short.
    static void EndEncryptionLeftOffWait(CMainFrame& frame)
    {
        ::PostMessage(frame.GetHWND(), DuiLib::WM_TIMER, CMainFrame::kEncryptionLeftOffTimer, 0);
    }
};

namespace mainframe_test {

using namespace DuiLib;

// What the fakes were asked to do; shared with the test, which may outlive the window.
struct RoadLog {
    std::vector<std::string> calls;
    std::vector<int> promptPages;
    std::uint64_t promptMegabytes = 0;
    std::wstring promptFolder;
    std::map<std::uint32_t, std::size_t> records;  // what the record store holds, by type
    std::map<std::uint32_t, std::map<int, void*>> filed;  // records the pages filed, by type and index
    int resets = 0;
    // What the runner answers: the devices whose encryption may be off, what can be said of
    // each (kOn when not given), and those of them whose password is not known.
    std::map<std::wstring, EncryptionOffDevice> encryptionMayBeOff;
    std::map<std::wstring, EncryptionOutlook> encryptionOutlooks;
    std::map<std::wstring, EncryptionOffDevice> encryptionOffWithoutPassword;
    std::wstring unreadableRecord;   // the record of those devices, when it cannot be read
    // What a run of each device waits for (kNone when not given), and the devices whose switch
    // back on is under way.
    std::map<std::wstring, RunWait> runWaits;
    std::set<std::wstring> switchingOn;
    bool supportInstalled = false;   // what the driver jobs answer

    int Count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls) n += c == call ? 1 : 0;
        return n;
    }
};

class FakeRunner final : public IBackupRunner {
public:
    FakeRunner(std::shared_ptr<RoadLog> log, std::wstring toolPath) : m_log(std::move(log)), m_tool(std::move(toolPath)) {}
    void FindAppleBackupTool() override { m_log->calls.push_back("FindAppleBackupTool"); }
    std::wstring GetToolPath() const override { return m_tool; }
    std::wstring GetBackupFolder() const override { return L"/media/backups/qo-Tessalia Temp Backup/"; }
    void SetProgressSink(IBackupProgress*) override { m_log->calls.push_back("SetProgressSink"); }
    bool StartEngineBackup(HWND) override { return m_log->calls.push_back("StartEngineBackup"), true; }
    bool StartAppleToolBackup(HWND) override { return m_log->calls.push_back("StartAppleToolBackup"), true; }
    bool StopAppleBackup() override { return m_log->calls.push_back("StopAppleBackup"), true; }
    bool RestoreEncryption(HWND, const std::wstring&) override { return false; }
    EncryptionOutlook EncryptionOutlookOf(const std::wstring& uniqueDeviceId) const override
    {
        const auto outlook = m_log->encryptionOutlooks.find(uniqueDeviceId);
        return outlook != m_log->encryptionOutlooks.end() ? outlook->second : EncryptionOutlook::kOn;
    }
    std::map<std::wstring, EncryptionOffDevice> EncryptionMayBeOff() const override
    {
        return m_log->encryptionMayBeOff;
    }
    std::map<std::wstring, EncryptionOffDevice> EncryptionOffWithoutPassword() const override
    {
        return m_log->encryptionOffWithoutPassword;
    }
    std::wstring UnreadableEncryptionRecord() const override { return m_log->unreadableRecord; }
    RunWait WaitOf(const std::wstring& uniqueDeviceId) const override
    {
        const auto wait = m_log->runWaits.find(uniqueDeviceId);
        return wait != m_log->runWaits.end() ? wait->second : RunWait::kNone;
    }
    bool SwitchesOn(const std::wstring& uniqueDeviceId) const override
    {
        return m_log->switchingOn.contains(uniqueDeviceId);
    }
    void DeviceRemoved(const std::wstring&) override { m_log->calls.push_back("DeviceRemoved"); }

private:
    std::shared_ptr<RoadLog> m_log;
    std::wstring m_tool;
};

class FakePrompt final : public IPromptDialog {
public:
    FakePrompt(std::shared_ptr<RoadLog> log, int page) : m_log(std::move(log)) { m_log->promptPages.push_back(page); }
    HWND Open(HWND) override { return nullptr; }
    HWND GetHWND() const override { return nullptr; }
    void ShowPage(int page, const std::wstring&) override { m_log->promptPages.push_back(page); }
    void SetBackupSpace(std::uint64_t megabytes, const std::wstring& folder) override
    {
        m_log->promptMegabytes = megabytes;
        m_log->promptFolder = folder;
    }
    void SetSilentDevice(const std::wstring&) override {}
    CPaintManagerUI* GetPaintManager() override { return nullptr; }

private:
    std::shared_ptr<RoadLog> m_log;
};

class FakeDriverJob final : public IDriverJob {
public:
    explicit FakeDriverJob(std::shared_ptr<RoadLog> log) : m_log(std::move(log)) {}
    bool StartDriverInstall(HWND) override { return m_log->calls.push_back("StartDriverInstall"), true; }
    bool StartSupportInstall(HWND) override { return m_log->calls.push_back("StartSupportInstall"), true; }
    bool IsSupportInstalled() const override { return m_log->supportInstalled; }

private:
    std::shared_ptr<RoadLog> m_log;
};

class FakeRecordStore final : public IRecordStore {
public:
    explicit FakeRecordStore(std::shared_ptr<RoadLog> log) : m_log(std::move(log)) {}
    void Reset() override { ++m_log->resets; }
    std::size_t Count(std::uint32_t type) const override
    {
        auto it = m_log->records.find(type);
        return it == m_log->records.end() ? 0 : it->second;
    }
    void AddRecord(std::uint32_t type, int index, void* record) override { m_log->filed[type][index] = record; }

private:
    std::shared_ptr<RoadLog> m_log;
};

// Decrypted copies go into one folder of the test, never to a real drive's root.
class TestDecryptDrive : public DecryptDrives {
public:
    explicit TestDecryptDrive(std::string root) : m_root(std::move(root)) {}
    std::vector<std::string> Roots() const override { return {m_root}; }
    std::optional<std::uint64_t> FreeClusters(const std::string&) const override { return 1u << 30; }
    std::string FallbackRoot() const override { return m_root; }

private:
    std::string m_root;
};

// The main window with the folder picker answered by the test.
class TestMainFrame : public CMainFrame {
public:
    using CMainFrame::CMainFrame;
    std::wstring AskForFolder(const std::wstring& title, const std::wstring& startFolder) override
    {
        pickerTitles.push_back(title);
        pickerStarts.push_back(startFolder);
        return nextFolder;
    }
    using CMainFrame::HandleCustomMessage;
    std::wstring nextFolder;
    std::vector<std::wstring> pickerTitles;
    std::vector<std::wstring> pickerStarts;
};

// Closes every message box the UI thread opens with the button given and keeps its text.
// It looks on a timer of a hidden window of its own: timers fire only when the queue is
// empty, so a test can still pump until nothing is left.
class BoxAnswerer : private CWindowWnd {
public:
    explicit BoxAnswerer(const wchar_t* button = L"btnYes") : m_button(button)
    {
        Create(nullptr, L"", WS_POPUP, 0);
        DuiLib::SetTimer(GetHWND(), 1, 5);
    }
    ~BoxAnswerer() override { DestroyWindow(); }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;
    const std::vector<std::wstring>& Texts() const { return m_texts; }
    const wchar_t* GetWindowClassName() const override { return L"BoxAnswerer"; }

private:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_TIMER) return CWindowWnd::HandleMessage(msg, wParam, lParam);
        for (CWindowWnd* window : CUiMessageLoop::Get().Windows()) {
            auto* box = dynamic_cast<CMessageDlg*>(window);
            if (box == nullptr || m_answered.contains(box->GetHWND())) continue;
            CControlUI* context = box->m_pm.FindControl(L"context");
            CControlUI* button = box->m_pm.FindControl(m_button);
            if (context == nullptr || button == nullptr) continue;
            // The box fills its controls on "windowinit", after its first paint; one whose
            // text stays empty (a missing text) is answered all the same after a while, so
            // that the test fails on its text instead of waiting for ever.
            const auto now = std::chrono::steady_clock::now();
            const auto seen = m_seen.try_emplace(box->GetHWND(), now).first->second;
            if (context->GetText().empty() && now - seen < std::chrono::seconds(5)) continue;
            m_answered.insert(box->GetHWND());
            m_texts.push_back(context->GetText());
            box->m_pm.SendNotify(button, L"click");
        }
        return 0;
    }

    const wchar_t* m_button;
    std::map<HWND, std::chrono::steady_clock::time_point> m_seen;
    std::set<HWND> m_answered;
    std::vector<std::wstring> m_texts;
};

// Hands every window of the UI thread to act on a timer (as BoxAnswerer) until act takes
// one by returning true; each window is handed over once it was taken.
class WindowWatcher : private CWindowWnd {
public:
    explicit WindowWatcher(std::function<bool(CWindowWnd*)> act) : m_act(std::move(act))
    {
        Create(nullptr, L"", WS_POPUP, 0);
        DuiLib::SetTimer(GetHWND(), 1, 5);
    }
    ~WindowWatcher() override { DestroyWindow(); }
    WindowWatcher(const WindowWatcher&) = delete;
    WindowWatcher& operator=(const WindowWatcher&) = delete;
    int Taken() const { return static_cast<int>(m_taken.size()); }
    const wchar_t* GetWindowClassName() const override { return L"WindowWatcher"; }

private:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_TIMER) return CWindowWnd::HandleMessage(msg, wParam, lParam);
        for (CWindowWnd* window : CUiMessageLoop::Get().Windows()) {
            if (window == this || m_taken.contains(window->GetHWND())) continue;
            if (m_act(window)) m_taken.insert(window->GetHWND());
        }
        return 0;
    }
    std::function<bool(CWindowWnd*)> m_act;
    std::set<HWND> m_taken;
};

// Local time is UTC while it lives.
class UtcTime {
public:
    UtcTime()
    {
        if (const char* tz = std::getenv("TZ")) m_old = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    ~UtcTime()
    {
        if (m_old) ::setenv("TZ", m_old->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

// Answers every password dialog with the password, or closes it while the password is empty.
class PasswordAnswerer {
public:
    PasswordAnswerer()
        : m_watcher([this](CWindowWnd* window) {
              auto* dialog = dynamic_cast<CDecryptProcessDlg*>(window);
              CControlUI* submit = dialog != nullptr ? dialog->m_pm.FindControl(L"btnSubmit") : nullptr;
              if (submit == nullptr || submit->GetPos().right == 0) return false;
              if (password.empty()) {
                  dialog->m_pm.SendNotify(dialog->m_pm.FindControl(L"btnClose"), L"click");
              } else {
                  dialog->m_pm.FindControl(L"edtPassword")->SetText(password);
                  dialog->m_pm.SendNotify(submit, L"click");
              }
              return true;
          })
    {
    }
    int Taken() const { return m_watcher.Taken(); }
    std::wstring password;

private:
    WindowWatcher m_watcher;
};

// Clicks "btnSelectBackup" in the row of the backup (its folder name) on the window's list
// of backups on the computer; false when no row is that backup's.
inline bool SelectListedBackup(CMainFrame& frame, const std::string& folderName)
{
    auto* list = dynamic_cast<CListUI*>(frame.m_pm.FindControl(L"listBackup"));
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        CControlUI* row = list->GetItemAt(i);
        auto* info = reinterpret_cast<LocalBackupInfo*>(row->GetTag());
        if (info == nullptr || info->folderName != folderName) continue;
        auto* button = dynamic_cast<CButtonUI*>(frame.m_pm.FindSubControlByName(row, L"btnSelectBackup"));
        if (button == nullptr) return false;
        button->Activate();
        return true;
    }
    return false;
}

// Every file's bytes under a folder, one after the other.
inline std::string AllFilesText(const std::filesystem::path& folder)
{
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        text += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return text;
}

// Runs the UI thread's queue until done() holds; false after the time (seconds), naming the
// windows open then. A modal loop inside it ends by the test's ModalLoopDeadline.
inline test::WaitResult PumpUntil(const std::function<bool()>& done, int seconds = 10)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return test::WaitResult::TimedOut();
        PumpMessageOnce(10);
    }
    return test::WaitResult::Held();
}

// A private user environment (settings, registry, remote settings, log) over the program
// folder of the build (its skin packages and language files).
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sandbox = std::make_unique<StartupSandbox>();
        // No help page is opened at the first start, and "CloseConfirm" asks nothing.
        m_sandbox->WriteUserFile("oem.ini", "[Other]\nOpenTutorial=0\n");
        RunFoundationStartup({Utf8ToWide(TESSALY_PROGRAM_DIR), {}, nullptr});
        LanguageId = 0;
        // Without the build's language files every text is empty: stop at once.
        const std::string languageFile = WideToUtf8(GetLanguageFile());
        ASSERT_TRUE(std::filesystem::is_regular_file(languageFile))
            << languageFile << " is missing: build the target language_files";
        ASSERT_TRUE(OpenSkinPackage()) << "no skin package in " << TESSALY_PROGRAM_DIR
                                       << "/skin: build the target skin_packages";
        CUiMessageLoop::Get().BindUiThread();
    }
    void TearDown() override
    {
        if (::IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
        test::PumpPending();
        // The window's end asks the main loop to end; no main loop runs here.
        CUiMessageLoop::Get().TakeQuit();
        SetTextLookup({});
        LanguageId = 0;
        m_sandbox.reset();
    }

    // The parts with their fakes; toolPath empty: no backup tool was found.
    MainFrameParts Parts(std::wstring toolPath = L"/usr/bin/idevicebackup2")
    {
        MainFrameParts parts;
        parts.backupRunner = std::make_unique<FakeRunner>(m_log, std::move(toolPath));
        parts.resultStore = std::make_unique<FakeRecordStore>(m_log);
        std::shared_ptr<RoadLog> log = m_log;
        parts.makePromptDialog = [log](HWND, int page) { return std::make_unique<FakePrompt>(log, page); };
        parts.makeDriverJob = [log] { return std::make_unique<FakeDriverJob>(log); };
        parts.decryptDrives = SandboxDrive();
        return parts;
    }

    // The drive of decrypted copies that windows of the tests get unless a test names its
    // own: the sandbox's home.
    std::shared_ptr<const DecryptDrives> SandboxDrive() const
    {
        return std::make_shared<TestDecryptDrive>(m_sandbox->Home() + "/");
    }

    // Makes the window (it deletes itself when destroyed) and runs it up to "windowinit".
    TestMainFrame& Open(MainFrameParts parts)
    {
        if (!parts.decryptDrives) parts.decryptDrives = SandboxDrive();
        auto* frame = new TestMainFrame(std::move(parts));
        m_hwnd = frame->Create(nullptr, L"Tessaly", WS_VISIBLE, 0);
        EXPECT_NE(m_hwnd, nullptr);
        test::PumpPending();
        m_frame = frame;
        return *frame;
    }
    TestMainFrame& Open() { return Open(Parts()); }

    // The Apple-library stand-ins of the program folder (Manifest.plist is read through
    // them), with no device layer behind them.
    static void LoadDeviceLibrary()
    {
        static const bool loaded = [] {
            ::setenv("USBMUXD_SOCKET_ADDRESS", "UNIX:/nonexistent/usbmuxd", 1);
            return LoadAppleMobileDeviceLibrary() == kAppleLibraryLoaded;
        }();
        ASSERT_TRUE(loaded);
    }

    CControlUI* Find(const wchar_t* name) { return m_frame->m_pm.FindControl(name); }
    int Page(const wchar_t* tab)
    {
        auto* layout = dynamic_cast<CTabLayoutUI*>(Find(tab));
        return layout != nullptr ? layout->GetCurSel() : -2;
    }
    // Shown by its own flag (its page may not be the selected one).
    bool Shown(const wchar_t* name)
    {
        CControlUI* c = Find(name);
        return c != nullptr && c->IsSelfVisible();
    }
    bool Checked(const wchar_t* name)
    {
        auto* option = dynamic_cast<COptionUI*>(Find(name));
        return option != nullptr && option->IsSelected();
    }
    // A click as the library sends it: the notification before a box toggles.
    void Click(const wchar_t* name)
    {
        auto* button = dynamic_cast<CButtonUI*>(Find(name));
        ASSERT_NE(button, nullptr) << WideToUtf8(name);
        button->Activate();
        test::PumpPending();
    }
    LRESULT Post(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        ::PostMessage(m_hwnd, msg, wParam, lParam);
        test::PumpPending();
        return 0;
    }

    // A box that nothing answers fails the test instead of holding it.
    const test::ModalLoopDeadline m_modalLoopDeadline;
    std::unique_ptr<StartupSandbox> m_sandbox;
    std::shared_ptr<RoadLog> m_log = std::make_shared<RoadLog>();
    HWND m_hwnd = nullptr;
    TestMainFrame* m_frame = nullptr;
};

}  // namespace mainframe_test
