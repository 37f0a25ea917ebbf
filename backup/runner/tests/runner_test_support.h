// Test side of the backup runner: drives in a temporary folder, a scripted engine, scripted
// questions, recorders of progress and statistics, a main window that records the backup
// messages, and the Manifest.plist of a new backup.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backup/runner/backup_drives.h"
#include "backup/runner/backup_questions.h"
#include "backup/runner/runner_engine.h"
#include "foundation/settings/backup_progress.h"
#include "foundation/settings/window_messages.h"
#include "platform/duilib/core/test_support.h"
#include "platform/testing/moved_clock.h"
#include "platform/testing/scoped_temp_folder.h"

namespace runner_test {

namespace fs = std::filesystem;

// Waits while holds() is true, asked every 10 ms, at most for a guard against a hang far
// beyond any wait of the tests: a slow machine only makes the wait longer. False when the
// guard ran out.
bool WaitWhile(const std::function<bool()>& holds);

// 24 and 40 characters: both forms of device identifiers.
inline const std::wstring kShortUdid = L"00008030-001A2B3C4D5E802E";

// Drives as folders "<base>/<name>", each its own disk unless told otherwise.
class TempDrives final : public BackupDrives {
public:
    struct Drive {
        std::string name;
        int disk = 0;
        std::optional<uint64_t> freeBytes;
        SeekPenalty penalty = SeekPenalty::Present;
        // The root named the way "/" is: ending in its separator.
        bool slashRoot = false;
    };
    TempDrives(std::string base, std::vector<Drive> drives);

    std::optional<std::vector<BackupDriveCandidate>> List() const override;
    SeekPenalty DiskSeekPenalty(const BackupDriveCandidate& drive) const override;
    std::string FallbackRoot() const override { return m_base + "/home"; }

    std::string Root(const std::string& name) const { return m_base + "/" + name; }
    // The work folder on the drive.
    std::string WorkFolder(const std::string& name) const { return Root(name) + "/" + kBackupWorkFolderName; }
    int SeekQueries() const;
    void SetUnreadable(bool unreadable) { m_unreadable = unreadable; }

private:
    // The root as the drive list names it.
    std::string ListedRoot(const Drive& drive) const;

    std::string m_base;
    std::vector<Drive> m_drives;
    bool m_unreadable = false;
    mutable std::mutex m_mutex;
    mutable int m_queries = 0;
};

// An engine that answers from its script and writes down every call ("backup", "off:<pw>",
// "on:<pw>", "read", "cancel" (the first), "removed"). Its cancel holds for every later call,
// which gives -9999 at once. With holdUntilCancel a backup, with holdSwitchOn a switch on,
// waits until Cancel (-9999), DeviceRemoved (-1: the connection lost) or Release (its scripted
// result); a removal heard while no call waits ends nothing; a call that nothing ends within
// half a minute gives -1 and is written down as "held too long". A stuck call is held the same
// way but ends only at Release (or that deadline): a library call that neither a cancel nor a
// removal reaches; released after a cancel, it gives -9999. With ownerWait the device waits on
// its owner while a call is held, and the listener is told. A read answers readResult
// and, with 0, encrypting. A call that fails ran into failure.
class ScriptedEngine final : public IRunnerEngine {
public:
    struct BackupStep {
        int result = 0;
        bool willEncrypt = false;
    };
    ScriptedEngine(std::deque<BackupStep> backups, std::deque<int> disables = {}, std::deque<int> enables = {});

    void Cancel() override;
    void DeviceRemoved() override;
    int Backup(HWND window, const std::string& root, const std::string& udid, bool& willEncrypt) override;
    int DisableEncryption(const std::wstring& password, const std::string& udid) override;
    int EnableEncryption(const std::wstring& password, const std::string& udid) override;
    int ReadEncryption(const std::string& udid, bool& encrypting) override;
    uint64_t RequiredSizeMb() const override { return requiredMb; }
    WPARAM LastFailure() const override { return failure; }
    void SetOwnerWaitListener(std::function<void(bool waiting)> listener) override;

    std::vector<std::string> Calls() const;
    std::vector<std::string> Roots() const;
    // Waits until a backup has begun.
    bool WaitForBackup();
    // Waits (a while at most) until a call waits for its end.
    bool WaitForHeldCall();
    // The call that waits goes on with its scripted result.
    void Release();

    uint64_t requiredMb = 0;
    bool holdUntilCancel = false;
    bool holdSwitchOn = false;
    bool stuck = false;
    bool ownerWait = false;
    int readResult = 0;
    bool encrypting = false;
    WPARAM failure = kBackupFailureUnknown;

private:
    // Waits for the end of a call held (lock on m_mutex); its result, or the scripted one.
    // With ownerWait, it tells the owner wait.
    int Hold(std::unique_lock<std::mutex>& lock, int scripted);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<BackupStep> m_backups;
    std::deque<int> m_disables;
    std::deque<int> m_enables;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_roots;
    bool m_cancelled = false;
    int m_backupsBegun = 0;
    bool m_holding = false;
    bool m_removedWhileHeld = false;
    bool m_released = false;
    std::function<void(bool)> m_ownerWaitListener;
};

// Answers the password pages from its list (empty when it runs out) and writes down what
// was shown: "password", "new password", "wrong", "restored", "restored new", "still on",
// "still on, new unset", "not restored", "not recorded" (whose texts it keeps).
class ScriptedQuestions final : public IBackupQuestions {
public:
    explicit ScriptedQuestions(std::deque<std::wstring> passwords) : m_passwords(std::move(passwords)) {}
    std::wstring AskPassword(HWND owner, std::stop_token stop) override;
    void ShowWrongPassword(HWND owner, std::stop_token stop) override;
    void ShowEncryptionNotice(HWND owner, EncryptionNotice notice, const std::wstring& device) override;
    // The devices the notices named, in order.
    std::vector<std::wstring> NoticeDevices() const;
    void ShowEncryptionNotRecorded(HWND owner, const std::wstring& text) override;
    std::wstring AskNewPassword(HWND owner, const std::wstring& device, EncryptionOffSince since,
                                std::stop_token stop) override;
    std::vector<std::string> Shown() const;
    std::vector<std::wstring> NotRecordedTexts() const;

    // Runs on the asking thread before each password page is answered.
    std::function<void()> whileAsked;

private:
    std::wstring Answer(const char* asked);
    void Note(const char* shown);

    mutable std::mutex m_mutex;
    std::deque<std::wstring> m_passwords;
    std::vector<std::string> m_shown;
    std::vector<std::wstring> m_notRecorded;
    std::vector<std::wstring> m_noticeDevices;
};

// Counts the progress sink's calls.
class ProgressRecorder final : public IBackupProgress {
public:
    ProgressRecorder() = default;
    virtual ~ProgressRecorder() = default;
    void OnBackupFinished() override;
    void OnBackupProgress(float percent, int phase) override;
    int Finished() const;
    int Reports() const;

private:
    mutable std::mutex m_mutex;
    int m_finished = 0;
    int m_reports = 0;
};

// Keeps the addresses the statistics sender was given.
class StatisticsRecorder {
public:
    // The sender for the runner; before is called at each send (to see what happened first).
    std::function<void(const std::wstring&)> Sender(std::function<void()> before = {});
    std::vector<std::wstring> Urls() const;
    bool WaitForUrls(std::size_t count, int timeoutMs = 10000) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_sent;
    std::vector<std::wstring> m_urls;
};

// A main window on the UI thread that keeps every WM_BACKUP_DONE (wParam, lParam).
class BackupMainWindow : public DuiLib::test::XmlWindow {
public:
    BackupMainWindow();
    std::vector<std::pair<WPARAM, LPARAM>> done;
    int stalled = 0;

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
};

using DuiLib::test::PumpUntil;

// Acts on the password pages the runner opens on the UI thread, in order, and answers every
// message box (keeping its text). It works from a task the UI thread runs again and again:
// a page's modal loop holds the thread. Stops with the object.
class UiAnswerer {
public:
    using PageAction = std::function<void(HWND page)>;
    UiAnswerer(HWND mainWindow, std::deque<PageAction> pageActions);
    ~UiAnswerer();
    UiAnswerer(const UiAnswerer&) = delete;
    UiAnswerer& operator=(const UiAnswerer&) = delete;

    // Types the password and clicks "btnSubmit"; an empty one closes the page instead.
    static PageAction Type(const std::wstring& password);
    int PagesSeen() const;
    std::vector<std::wstring> BoxTexts() const;

private:
    struct State;
    static void Schedule(const std::shared_ptr<State>& state);
    std::shared_ptr<State> m_state;
};

// A Manifest.plist as iOS writes it into a backup folder, with the WeChat version.
void WriteManifestPlist(const fs::path& backupFolder, const std::string& wechatVersion);

// A script at path with the text, executable.
void WriteScript(const fs::path& path, const std::string& text);

// The program's engine, whose no-answer bound counts on a clock that stands still: no run of a
// test ends for the bound, however slow the machine.
inline std::shared_ptr<IRunnerEngine> StillClockEngine(IBackupProgress* sink = nullptr)
{
    return MakeDeviceBackupEngineOnClock(sink, std::make_shared<MovedClock>());
}

}  // namespace runner_test
