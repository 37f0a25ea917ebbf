/*
 * Test doubles for the backup runner. Each one keeps its records under its own mutex, so a test
 * thread can read what the runner's threads did. The scripted engine answers from queues and can
 * hold a backup or a switch-on until Cancel, a removal while held, Release or a 30 second
 * deadline, waking every waiter through one condition variable. The UI answerer posts one task to
 * the UI thread and reposts it on every pass: it clicks through message boxes and acts on each new
 * password page, until the answerer is destroyed.
 */
#include "backup/runner/tests/runner_test_support.h"

#include <plist/plist.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <utility>

#include "backup/engine/backup_engine.h"
#include "backup/prompt/prompt_dlg.h"
#include "foundation/settings/window_messages.h"
#include "foundation/ui/message_dlg.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/text/utf.h"

using namespace DuiLib;
using DuiLib::test::IsLaidOut;

namespace runner_test {

TempDrives::TempDrives(std::string base, std::vector<Drive> drives)
    : m_base(std::move(base)), m_drives(std::move(drives))
{
    // Every drive folder and the fallback root exist from the start, so each root the list names
    // is a real folder.
    for (const Drive& drive : m_drives) fs::create_directories(Root(drive.name));
    fs::create_directories(FallbackRoot());
}

std::optional<std::vector<BackupDriveCandidate>> TempDrives::List() const
{
    // An unreadable list gives nothing at all, which is not the same as an empty list of drives.
    if (m_unreadable) return std::nullopt;
    std::vector<BackupDriveCandidate> drives;
    for (const Drive& drive : m_drives)
        drives.push_back({ListedRoot(drive), drive.disk, drive.freeBytes});
    return drives;
}

SeekPenalty TempDrives::DiskSeekPenalty(const BackupDriveCandidate& candidate) const
{
    // The count is kept under the mutex because the runner asks from another thread while the test
    // reads SeekQueries. Matching is on the listed root, so a slashRoot drive matches only with
    // its trailing separator; any other root answers Unknown.
    std::lock_guard lock(m_mutex);
    ++m_queries;
    for (const Drive& drive : m_drives)
        if (ListedRoot(drive) == candidate.root) return drive.penalty;
    return SeekPenalty::Unknown;
}

std::string TempDrives::ListedRoot(const Drive& drive) const
{
    // For base "/t" and drive "d" this gives "/t/d", or "/t/d/" with slashRoot.
    return Root(drive.name) + (drive.slashRoot ? "/" : "");
}

int TempDrives::SeekQueries() const
{
    std::lock_guard lock(m_mutex);
    return m_queries;
}

ScriptedEngine::ScriptedEngine(std::deque<BackupStep> backups, std::deque<int> disables, std::deque<int> enables)
    : m_backups(std::move(backups)), m_disables(std::move(disables)), m_enables(std::move(enables))
{
}

void ScriptedEngine::Cancel()
{
    std::lock_guard lock(m_mutex);
    // Only the first cancel is written down, but every cancel wakes a held call. m_cancelled stays
    // set, so each later call returns kBackupCancelled at once.
    if (!std::exchange(m_cancelled, true)) m_calls.push_back("cancel");
    m_changed.notify_all();
}

void ScriptedEngine::DeviceRemoved()
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back("removed");
    // A removal ends only a call held at that moment; with none held the flag stays clear.
    if (m_holding) m_removedWhileHeld = true;
    m_changed.notify_all();
}

void ScriptedEngine::SetOwnerWaitListener(std::function<void(bool waiting)> listener)
{
    std::lock_guard lock(m_mutex);
    m_ownerWaitListener = std::move(listener);
}

int ScriptedEngine::Hold(std::unique_lock<std::mutex>& lock, int scripted)
{
    m_holding = true;
    m_released = false;
    m_changed.notify_all();
    // The listener is copied under the lock and called with the lock released, so it may call back
    // into this engine (Cancel, Calls) without deadlocking on m_mutex.
    const std::function<void(bool)> owner = ownerWait ? m_ownerWaitListener : nullptr;
    const auto tellOwner = [&](bool waiting) {
        if (!owner) return;
        lock.unlock();
        owner(waiting);
        lock.lock();
    };
    tellOwner(true);
    // Never for ever: a call that nothing ends fails the test instead of holding it.
    const bool ended = m_changed.wait_for(lock, std::chrono::seconds(30), [this] {
        return m_released || (!stuck && (m_cancelled || m_removedWhileHeld));
    });
    m_holding = false;
    // The end of the owner wait is told on every way out, the timeout included.
    tellOwner(false);
    if (!ended) {
        m_calls.push_back("held too long");
        return -1;
    }
    // Cancel is checked before removal, so a stuck call released after a cancel still returns
    // kBackupCancelled.
    if (m_cancelled) return kBackupCancelled;
    // The removal flag is cleared as it is used, so one removal fails one held call with -1.
    if (std::exchange(m_removedWhileHeld, false)) return -1;
    return scripted;
}

int ScriptedEngine::Backup(HWND, const std::string& root, const std::string&, bool& willEncrypt)
{
    std::unique_lock lock(m_mutex);
    m_calls.push_back("backup");
    m_roots.push_back(root);
    ++m_backupsBegun;
    m_changed.notify_all();
    // A backup after a cancel is still written down and counted, but it returns without taking its
    // step from the script.
    if (m_cancelled) return kBackupCancelled;
    // With the script used up, a backup returns -1 and no encryption.
    BackupStep step{-1, false};
    if (!m_backups.empty()) {
        step = m_backups.front();
        m_backups.pop_front();
    }
    const int result = holdUntilCancel ? Hold(lock, step.result) : step.result;
    // willEncrypt holds only when the scripted result came through. For example, step {0, true}
    // cancelled while held returns kBackupCancelled and reports false.
    willEncrypt = result == step.result && step.willEncrypt;
    return result;
}

int ScriptedEngine::DisableEncryption(const std::wstring& password, const std::string&)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back("off:" + WideToUtf8(password));
    if (m_cancelled) return kBackupCancelled;
    // An empty script answers 0.
    if (m_disables.empty()) return 0;
    const int result = m_disables.front();
    m_disables.pop_front();
    return result;
}

int ScriptedEngine::EnableEncryption(const std::wstring& password, const std::string&)
{
    std::unique_lock lock(m_mutex);
    m_calls.push_back("on:" + WideToUtf8(password));
    if (m_cancelled) return kBackupCancelled;
    int result = 0;
    if (!m_enables.empty()) {
        result = m_enables.front();
        m_enables.pop_front();
    }
    // The scripted result is taken before the hold, so a held switch-on that is cancelled still
    // uses up its entry.
    return holdSwitchOn ? Hold(lock, result) : result;
}

int ScriptedEngine::ReadEncryption(const std::string&, bool& encryptingNow)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back("read");
    if (m_cancelled) return kBackupCancelled;
    // encryptingNow is written only when readResult is 0; for any other result the caller's value
    // stays as it was.
    if (readResult == 0) encryptingNow = encrypting;
    return readResult;
}

std::vector<std::string> ScriptedEngine::Calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::string> ScriptedEngine::Roots() const
{
    std::lock_guard lock(m_mutex);
    return m_roots;
}

bool ScriptedEngine::WaitForBackup()
{
    std::unique_lock lock(m_mutex);
    // Both waits give up after 10 seconds and return whether their condition was met.
    return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_backupsBegun > 0; });
}

bool ScriptedEngine::WaitForHeldCall()
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_holding; });
}

void ScriptedEngine::Release()
{
    std::lock_guard lock(m_mutex);
    // Hold clears m_released when it begins, so a Release given before a call is held is
    // forgotten; only a call held now, or waiting on the lock, is freed.
    m_released = true;
    m_changed.notify_all();
}

std::wstring ScriptedQuestions::AskPassword(HWND, std::stop_token) { return Answer("password"); }

std::wstring ScriptedQuestions::AskNewPassword(HWND, const std::wstring&, EncryptionOffSince, std::stop_token)
{
    return Answer("new password");
}

std::wstring ScriptedQuestions::Answer(const char* asked)
{
    // whileAsked runs before the lock is taken, so it may call Shown or other members of this
    // object without deadlock.
    if (whileAsked) whileAsked();
    std::lock_guard lock(m_mutex);
    m_shown.push_back(asked);
    // Once the list runs out, every page is answered with an empty password.
    if (m_passwords.empty()) return std::wstring();
    std::wstring password = m_passwords.front();
    m_passwords.pop_front();
    return password;
}

void ScriptedQuestions::Note(const char* shown)
{
    std::lock_guard lock(m_mutex);
    m_shown.push_back(shown);
}

void ScriptedQuestions::ShowWrongPassword(HWND, std::stop_token) { Note("wrong"); }

void ScriptedQuestions::ShowEncryptionNotice(HWND, EncryptionNotice notice, const std::wstring& device)
{
    {
        // The lock is scoped so that it is released before Note takes it again.
        std::lock_guard lock(m_mutex);
        m_noticeDevices.push_back(device);
    }
    switch (notice) {
    case EncryptionNotice::kRestored: return Note("restored");
    case EncryptionNotice::kRestoredNewPassword: return Note("restored new");
    case EncryptionNotice::kStillOn: return Note("still on");
    case EncryptionNotice::kStillOnNewPasswordUnset: return Note("still on, new unset");
    case EncryptionNotice::kNotRestored: return Note("not restored");
    }
}

void ScriptedQuestions::ShowEncryptionNotRecorded(HWND, const std::wstring& text)
{
    // Note takes and releases the lock first; the text is then kept under a second locking.
    Note("not recorded");
    std::lock_guard lock(m_mutex);
    m_notRecorded.push_back(text);
}

std::vector<std::wstring> ScriptedQuestions::NoticeDevices() const
{
    std::lock_guard lock(m_mutex);
    return m_noticeDevices;
}

std::vector<std::wstring> ScriptedQuestions::NotRecordedTexts() const
{
    std::lock_guard lock(m_mutex);
    return m_notRecorded;
}

std::vector<std::string> ScriptedQuestions::Shown() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

void ProgressRecorder::OnBackupFinished()
{
    std::lock_guard lock(m_mutex);
    ++m_finished;
}

void ProgressRecorder::OnBackupProgress(float, int)
{
    std::lock_guard lock(m_mutex);
    ++m_reports;
}

int ProgressRecorder::Finished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

int ProgressRecorder::Reports() const
{
    std::lock_guard lock(m_mutex);
    return m_reports;
}

std::function<void(const std::wstring&)> StatisticsRecorder::Sender(std::function<void()> before)
{
    // The sender captures this, so the recorder must outlive every sender it hands out. before
    // runs outside the lock, so it can look at the runner without holding up Urls or WaitForUrls.
    return [this, before](const std::wstring& url) {
        if (before) before();
        std::lock_guard lock(m_mutex);
        m_urls.push_back(url);
        m_sent.notify_all();
    };
}

std::vector<std::wstring> StatisticsRecorder::Urls() const
{
    std::lock_guard lock(m_mutex);
    return m_urls;
}

bool StatisticsRecorder::WaitForUrls(std::size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // Addresses already sent count too, so with enough of them it returns true at once.
    return m_sent.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_urls.size() >= count; });
}

BackupMainWindow::BackupMainWindow() : test::XmlWindow(L"<Window size=\"320,200\"><Control/></Window>") {}

LRESULT BackupMainWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    if (uMsg == WM_BACKUP_DONE) done.emplace_back(wParam, lParam);
    if (uMsg == WM_BACKUP_STALLED) ++stalled;
    // Left unhandled, so the window's own handling still sees these messages.
    bHandled = false;
    return 0;
}

namespace {

// The newest window after `after` of type T that is laid out and not in `seen`.
template <class T>
T* FindNewWindow(HWND after, const std::vector<HWND>& seen, const wchar_t* control)
{
    // It probes the 255 handle values above after. Later matches replace earlier ones, so the
    // highest handle wins; the result is null when none matches.
    const auto first = reinterpret_cast<std::uintptr_t>(after);
    T* found = nullptr;
    for (std::uintptr_t id = first + 1; id < first + 256; ++id) {
        HWND hwnd = reinterpret_cast<HWND>(id);
        auto* window = dynamic_cast<T*>(WindowFromHandle(hwnd));
        if (window != nullptr && std::find(seen.begin(), seen.end(), hwnd) == seen.end() &&
            IsLaidOut(window->m_pm.FindControl(control)))
            found = window;
    }
    return found;
}

}  // namespace

struct UiAnswerer::State {
    HWND main = nullptr;
    std::deque<PageAction> actions;
    std::vector<HWND> seen;
    int pages = 0;
    std::vector<std::wstring> boxTexts;
    bool stopped = false;
};

UiAnswerer::UiAnswerer(HWND mainWindow, std::deque<PageAction> pageActions) : m_state(std::make_shared<State>())
{
    m_state->main = mainWindow;
    m_state->actions = std::move(pageActions);
    // The first pass is posted here; from then on each pass posts the next.
    Schedule(m_state);
}

// This only sets a flag. A pass already posted keeps the shared state alive, sees the flag and
// posts no more.
UiAnswerer::~UiAnswerer() { m_state->stopped = true; }

UiAnswerer::PageAction UiAnswerer::Type(const std::wstring& password)
{
    return [password](HWND hwnd) {
        // The cast is unchecked: actions are only handed the handles of password pages that
        // Schedule found.
        auto* page = dynamic_cast<CPromptDlg*>(WindowFromHandle(hwnd));
        dynamic_cast<CEditUI*>(page->m_pm.FindControl(L"Password"))->ReplaceTextByUser(password);  // typed
        // The page's own close button: the other pages' stand elsewhere on a page of another size.
        auto* pages = dynamic_cast<CTabLayoutUI*>(page->m_pm.FindControl(L"tabMain"));
        CControlUI* close = page->m_pm.FindSubControlByName(pages->GetItemAt(kPromptPassword), L"btnClose2");
        test::Click(hwnd, password.empty() ? close : page->m_pm.FindControl(L"btnSubmit"));
    };
}

int UiAnswerer::PagesSeen() const { return m_state->pages; }

std::vector<std::wstring> UiAnswerer::BoxTexts() const { return m_state->boxTexts; }

void UiAnswerer::Schedule(const std::shared_ptr<State>& state)
{
    PostToUiThread([state] {
        if (state->stopped) return;
        // A box is answered Yes in the same pass that finds it, and its context text is kept
        // first. Its handle goes into seen, so it is never counted twice.
        if (CMessageDlg* box = FindNewWindow<CMessageDlg>(state->main, state->seen, L"btnYes")) {
            state->seen.push_back(box->GetHWND());
            state->boxTexts.push_back(box->m_pm.FindControl(L"context")->GetText());
            test::Click(box->GetHWND(), box->m_pm.FindControl(L"btnYes"));
        }
        CPromptDlg* page = FindNewWindow<CPromptDlg>(state->main, state->seen, L"btnSubmit");
        // A page counts only while it shows the password tab and is visible. Once counted, its
        // handle is in seen, so it is acted on once; pages past the end of the action list are
        // counted but left alone.
        if (page != nullptr && page->GetPage() == kPromptPassword && page->IsWindowVisible()) {
            state->seen.push_back(page->GetHWND());
            ++state->pages;
            if (!state->actions.empty()) {
                PageAction action = std::move(state->actions.front());
                state->actions.pop_front();
                action(page->GetHWND());
            }
        }
        // Each pass, whether or not it found anything, posts the next, so the task keeps polling
        // until it is stopped.
        Schedule(state);
    });
}

void WriteManifestPlist(const fs::path& backupFolder, const std::string& wechatVersion)
{
    // The result holds IsEncrypted false, a Lockdown dictionary with the product type and version,
    // and the given version under the bundle in Applications. It is written as a binary plist.
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "IsEncrypted", plist_new_bool(0));
    plist_t lockdown = plist_new_dict();
    plist_dict_set_item(lockdown, "ProductType", plist_new_string("iPhone12,1"));
    plist_dict_set_item(lockdown, "ProductVersion", plist_new_string("14.2"));
    plist_dict_set_item(root, "Lockdown", lockdown);
    plist_t applications = plist_new_dict();
    plist_t wechat = plist_new_dict();
    plist_dict_set_item(wechat, "CFBundleVersion", plist_new_string(wechatVersion.c_str()));
    plist_dict_set_item(applications, "com.tencent.xin", wechat);
    plist_dict_set_item(root, "Applications", applications);
    char* bytes = nullptr;
    uint32_t length = 0;
    // plist_to_bin allocates bytes, which are freed after the write; freeing root also frees the
    // nested dictionaries set into it.
    plist_to_bin(root, &bytes, &length);
    // The folder is created before the stream opens, so the write finds its directory.
    fs::create_directories(backupFolder);
    std::ofstream(backupFolder / "Manifest.plist", std::ios::binary).write(bytes, length);
    std::free(bytes);
    plist_free(root);
}

bool WaitWhile(const std::function<bool()>& holds)
{
    // The guard starts at the first call. holds() is checked before the deadline, so a condition
    // already false returns true at once; one that turns false after 35 ms returns true after
    // about four polls.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (holds()) {
        if (std::chrono::steady_clock::now() >= guard) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void WriteScript(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    // This replaces the permissions with owner read, write and execute, dropping any group or
    // other bits.
    fs::permissions(path, fs::perms::owner_all);
}

}  // namespace runner_test
