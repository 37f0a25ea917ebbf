// CRecoverProcessDlg: the modal dialog under which the ticked results are exported into a
// folder ("dlg_recovering.xml"). Its export thread walks the data types (recover_walk.h)
// and reaches the dialog only by WM_RECOVER_STEP (sent), the writers' WM_EXPORT_PROGRESS
// (posted), its own end (WM_RECOVER_DONE, posted) and the cancel flag.
//
// The dialog never goes before its thread: "btnClose" or a close from outside while the
// export runs stops it as "btnStop" does, and the window closes once the thread has ended and
// the end is told (the modal loop serves its messages meanwhile). The final question is asked
// on the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "export/files/export_folder.h"
#include "export/recover/recover_walk.h"
#include "foundation/settings/window_messages.h"
#include "foundation/ui/my_base_window.h"

namespace DuiLib {
class CProgressUI;
}

// Posted by the export thread to its dialog as its last act, once its outcome is stored.
constexpr UINT WM_RECOVER_DONE = WM_USER + 41;

class CRecoverProcessDlg : public MyBaseWindow {
public:
    // target: the export's open folder, its path without a trailing "/". openFolder shows the
    // folder when the user answers Yes and it is still in place; by default the desktop's file
    // manager does, and the main window is told (WM_OPEN_FAILED) when none opens it, whenever
    // that turns out.
    CRecoverProcessDlg(RecoverSources sources, ExportFolder target,
                       std::function<void(const std::wstring&)> openFolder = nullptr);
    // Stops and waits for a thread still running (a window destroyed directly).
    ~CRecoverProcessDlg() override;

    DuiLib::CDuiString GetSkinFile() override { return L"dlg_recovering.xml"; }
    // Starts the export thread.
    void InitWindow(DuiLib::TNotifyUI& msg) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    // Escape is swallowed; every other key gets the library's handling.
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    static void RecoverThreadProc(CRecoverProcessDlg* dialog, HWND window);
    void RecoverThread(HWND window);
    void OnStep(const RecoverStepInfo& info);
    // Sets the cancel flag, shows the stop notice and disables "btnStop".
    void RequestStop();
    void OnRecoverDone();
    // The boxes of the end: links left alone, folders moved, then how it ended, which offers
    // the folder when it holds something of this recovery.
    void TellEnd();
    void OpenFolder();

    const RecoverSources m_sources;
    const ExportFolder m_target;
    std::function<void(const std::wstring&)> m_openFolder;
    std::atomic<std::int32_t> m_cancelRequested{0};
    DuiLib::CProgressUI* m_progressBar = nullptr;
    bool m_running = false;      // UI thread: from the start until WM_RECOVER_DONE
    RecoverOutcome m_outcome;    // the thread's until it ends, then the UI thread's
    // Last member: the thread reads the ones above until it ends.
    std::thread m_exportThread;
};
