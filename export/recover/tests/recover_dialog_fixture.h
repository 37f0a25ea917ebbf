// Test side of the export dialog: a main window that counts WM_DISK_FULL, the result owner
// it stands for, a journal of what the dialog and the fake writers did (in order, from both
// threads), writers that wait for the test, a disk of media copies that acts at a file,
// media from a backup folder, and the answerer of the boxes at the end.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "export/files/export_output.h"
#include "export/files/tests/test_backup_files.h"
#include "export/recover/recover_process_dlg.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/ui/message_dlg.h"
#include "platform/duilib/core/test_support.h"
#include "platform/duilib/core/window.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "scan/stores/media_result_store.h"
#include "scan/stores/result_owner.h"

namespace recover_test {

// What happened, in order: "step 2/5 0x10000" from the dialog (UI thread), "write 0x1",
// "media 0x10000/0" from the writers (export thread).
class Journal {
public:
    void Add(std::string event)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    void Clear()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }
    std::vector<std::string> Events() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

inline std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// The dialog with its step messages written into the journal before it handles them.
class JournalDialog : public CRecoverProcessDlg {
public:
    JournalDialog(Journal& journal, RecoverSources sources, ExportFolder folder,
                  std::function<void(const std::wstring&)> openFolder)
        : CRecoverProcessDlg(std::move(sources), std::move(folder), std::move(openFolder)), journal_(journal)
    {
    }

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override
    {
        if (uMsg == WM_RECOVER_STEP) {
            const auto* info = reinterpret_cast<const RecoverStepInfo*>(wParam);
            journal_.Add("step " + std::to_string(info->step) + "/" + std::to_string(info->stepCount) + " " +
                         Hex(static_cast<std::uint32_t>(info->type)));
        }
        return CRecoverProcessDlg::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    }

private:
    Journal& journal_;
};

// The main window: counts the disk-full messages it receives and keeps the folders it is
// told were not opened.
class MainWindowDouble : public DuiLib::test::XmlWindow {
public:
    MainWindowDouble() : XmlWindow(L"<Window size=\"320,200\"><Control/></Window>") {}
    int diskFullMessages = 0;                 // UI thread
    std::vector<std::wstring> foldersNotOpened;  // UI thread

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override
    {
        if (uMsg == WM_DISK_FULL) ++diskFullMessages;
        if (uMsg == WM_OPEN_FAILED) foldersNotOpened.push_back(*TakePayload<std::wstring>(wParam));
        return XmlWindow::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    }
};

// The main window as the stores see it: every type scanned, no filter.
class OwnerDouble final : public IResultOwner {
public:
    explicit OwnerDouble(HWND window) : window_(window) {}
    HWND GetMainWindow() override { return window_; }
    std::uint32_t GetSelectedTypes() override { return AllDataTypes; }
    bool IsDeletedOnly() override { return false; }
    int GetPageAccount(int) override { return 0; }
    void ShowSearchLayout(int) override {}
    IFileParser* GetFileParser() override { return nullptr; }

private:
    HWND window_;
};

// The disk of the media copies: acts once, as the file after the first `named` files is begun
// (they took their names), and with diskFull fails every write from then on as a full disk.
class HookedOutput final : public ExportOutput {
public:
    HookedOutput(int named, std::function<void()> action, bool diskFull)
        : named_(named), action_(std::move(action)), diskFull_(diskFull)
    {
    }

    int Write(int fd, const void* bytes, std::size_t count) override
    {
        if (taken_ == named_ && !acted_) {
            acted_ = true;
            if (action_) action_();
        }
        return diskFull_ && acted_ ? ENOSPC : ExportOutput::Write(fd, bytes, count);
    }
    int Rename(int folderFd, const char* from, const char* to, unsigned flags) override
    {
        const int error = ExportOutput::Rename(folderFd, from, to, flags);
        if (error == 0) ++taken_;
        return error;
    }

private:
    const int named_;
    const std::function<void()> action_;
    const bool diskFull_;
    int taken_ = 0;
    bool acted_ = false;
};

// Selects the records as pictures (videos for DataTypeVideo) whose files are in the backup
// folder, named IMG_<n>, and files them in the store under the type.
inline void AddBackupMedia(CMediaResultStore& store, const ScopedTempFolder& backup, std::uint32_t type,
                           std::span<MediaRecord> records)
{
    static unsigned files = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string source = TestBackupFileName(++files);
        backup.Write(source, "file " + std::to_string(files));
        records[i].selected = 1;
        records[i].kind = type == DataTypeVideo ? MediaKindVideo : MediaKindPicture;
        records[i].fileName.Assign("IMG_" + std::to_string(files) + (type == DataTypeVideo ? ".MOV" : ".JPG"));
        records[i].sourcePath.Assign(source);
        records[i].next = i + 1 < records.size() ? &records[i + 1] : nullptr;
    }
    store.AddRecords(type, records.data());
}

// A backup folder, made theBackupFolder, whose five photos and two videos are selected in the
// store (which keeps the records for as long as this lives).
struct BackupPhotosAndVideos {
    explicit BackupPhotosAndVideos(CMediaResultStore& store)
    {
        theBackupFolder = Utf8ToWide(backup.Path()) + L"/";
        AddBackupMedia(store, backup, DataTypePhoto, photos);
        AddBackupMedia(store, backup, DataTypeVideo, videos);
    }
    const ScopedTempFolder backup;
    MediaRecord photos[5]{};
    MediaRecord videos[2]{};
};

// A window lays its controls out on its first paint.
inline bool IsLaidOut(const DuiLib::CControlUI* control)
{
    return control != nullptr && control->GetPos().right > control->GetPos().left;
}

// Runs the UI thread's queue until done() holds; false after ten seconds.
inline bool PumpUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        DuiLib::PumpMessageOnce(10);
    }
    return true;
}

// A writer's wait for the test, which opens the gate. A test that fails on the way opens
// it when the gate goes, so that no writer waits for ever.
class Gate {
public:
    ~Gate() { Open(); }
    void Open() { open_.store(true); }
    // Export thread: waits until the gate is open.
    void Wait() const
    {
        while (!open_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    std::atomic<bool> open_{false};
};

// Answers the message boxes that appear after the dialog (the final question) with Yes or
// No, and a notice with its one button, from a task the UI thread runs again and again: a
// box's modal loop holds the thread. Keeps each box's caption and text.
class QuestionAnswerer {
public:
    // seen: told each box before it is answered (a picture of it is taken there).
    QuestionAnswerer(HWND dialog, bool yes, std::function<void(CMessageDlg&)> seen = nullptr)
        : state_(std::make_shared<State>(dialog, yes, std::move(seen)))
    {
        Schedule(state_);
    }
    ~QuestionAnswerer() { Stop(); }
    QuestionAnswerer(const QuestionAnswerer&) = delete;
    QuestionAnswerer& operator=(const QuestionAnswerer&) = delete;

    // No box is answered after this (UI thread).
    void Stop() { state_->stopped = true; }
    // "caption: text" of each box answered (UI thread).
    const std::vector<std::wstring>& Questions() const { return state_->questions; }
    // For each box answered, whether it asked (Yes and No) rather than told (UI thread).
    const std::vector<bool>& Asked() const { return state_->asked; }

private:
    struct State {
        State(HWND d, bool y, std::function<void(CMessageDlg&)> s) : dialog(d), yes(y), seen(std::move(s)) {}
        HWND dialog;
        bool yes;
        std::function<void(CMessageDlg&)> seen;
        bool stopped = false;
        std::set<HWND> answered;
        std::vector<std::wstring> questions;
        std::vector<bool> asked;
    };

    static CMessageDlg* NewBox(const State& state)
    {
        // Window handles are ids handed out in order: the box comes after the dialog.
        const auto first = reinterpret_cast<std::uintptr_t>(state.dialog);
        for (std::uintptr_t id = first + 1; id < first + 64; ++id) {
            const auto hwnd = reinterpret_cast<HWND>(id);
            auto* box = dynamic_cast<CMessageDlg*>(DuiLib::WindowFromHandle(hwnd));
            if (box != nullptr && !state.answered.contains(hwnd)) return box;
        }
        return nullptr;
    }

    static void Schedule(std::shared_ptr<State> state)
    {
        DuiLib::PostToUiThread([state] {
            if (state->stopped) return;
            CMessageDlg* box = NewBox(*state);
            DuiLib::CControlUI* no = box != nullptr ? box->m_pm.FindControl(L"btnClose") : nullptr;
            DuiLib::CControlUI* button =
                box != nullptr ? box->m_pm.FindControl(state->yes ? L"btnYes" : L"btnClose") : nullptr;
            // A notice has one button, which acknowledges it.
            if (button != nullptr && !button->IsVisible()) button = box->m_pm.FindControl(L"btnYes");
            if (IsLaidOut(button)) {
                state->answered.insert(box->GetHWND());
                state->asked.push_back(no != nullptr && no->IsVisible());
                state->questions.push_back(box->m_pm.FindControl(L"caption")->GetText() + L": " +
                                           box->m_pm.FindControl(L"context")->GetText());
                if (state->seen) state->seen(*box);
                DuiLib::test::Click(box->GetHWND(), button);
            }
            Schedule(state);
        });
    }

    std::shared_ptr<State> state_;
};

}  // namespace recover_test
