// CDecryptProcessDlg: the modal dialog that takes an encrypted backup's password and shows
// that the decryption runs ("dlg_decrypting.xml"). DecryptProcessLogic decides what each
// click and each run leads to; this window maps those steps onto its controls.
//
// The worker never touches the window: it posts its step (WM_DECRYPT_STEP) and the UI
// thread shows the page or the message box. While it runs the dialog cannot be closed
// ("btnClose" is hidden, WM_CLOSE is refused), so it never outlives the window it reports
// to. Two paths are left: the program's end, which ends the modal loop under a running
// worker (WaitForWorker), and a window destroyed directly (destroying the dialog joins it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "backup/decrypt/decrypt_drive.h"
#include "backup/decrypt/decrypt_process_logic.h"
#include "foundation/ui/my_base_window.h"

// Posted by the decryption worker to its dialog: wParam the DecryptWorkerStep.
constexpr UINT WM_DECRYPT_STEP = WM_USER + 40;

class CDecryptProcessDlg : public MyBaseWindow {
public:
    // The backup folder ends with "/"; the device id is its name. The drives are where the
    // work folder may go (the mounted local drives unless a caller says otherwise).
    CDecryptProcessDlg(HWND mainWnd, std::wstring backupFolder, std::wstring deviceId, std::wstring productVersion,
                       std::shared_ptr<const DecryptDrives> drives = std::make_shared<SystemDecryptDrives>());

    DuiLib::CDuiString GetSkinFile() override { return L"dlg_decrypting.xml"; }
    void InitWindow(DuiLib::TNotifyUI& msg) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    // Escape is swallowed (the dialog stays); Enter submits the password as "btnSubmit"
    // does while the password page shows, which does nothing while the field is empty.
    // Every other key is not used.
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
    // The password page puts the keyboard in its field; its "btnSubmit" is off while the
    // field is empty.
    void ShowPage(int page);

    // After the modal loop: waits for a worker still running, whose copy is then the
    // caller's to take like any other.
    void WaitForWorker();
    // Read after WaitForWorker: 1 when the decrypted copy is complete enough to use, and
    // the work folder (ending with "/") that holds it under the device id.
    std::uint8_t GetResult() const { return m_logic.Result(); }
    std::wstring GetWorkFolder() const { return m_logic.WorkFolder(); }
    // Hands the copy over to the caller, which holds it from then on; a copy not taken goes
    // with the dialog.
    DecryptedCopy TakeCopy() { return m_logic.TakeCopy(); }

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    void SubmitPassword();
    void EnableSubmit();
    void StartWorker();
    // While the worker runs the dialog cannot be closed and "btnClose" is hidden.
    void SetWorking(bool working);
    void OnWorkerStep(DecryptWorkerStep step);
    // Worker thread: runs the decryption when the main window still exists.
    DecryptWorkerStep DecryptWorker();
    static void DecryptThreadProc(CDecryptProcessDlg* dlg, HWND dialog);

    HWND m_mainWnd;
    std::shared_ptr<const DecryptDrives> m_drives;
    DecryptProcessLogic m_logic;
    bool m_working = false;
    // Last member: joined before the members the worker uses are gone.
    std::jthread m_worker;
};
