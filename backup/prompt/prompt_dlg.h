// CPromptDlg: the backup prompts ("dlg_prompt.xml"), one dialog whose tab layout "tabMain"
// holds six pages: 0 the backup tool is missing, 1 the device refused or is not ready,
// 2 not enough disk space, 3 the backup password, 4 the system is too old, 5 the backup
// folder stopped changing; page 6, a device that does not answer, is page 1 with its own
// texts. The main window keeps one modeless instance and hides it when
// the user dismisses it; the backup runner runs a fresh one modally on page 3.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/ui/my_base_window.h"

// The pages, by their use.
enum PromptPage : int {
    kPromptToolMissing = 0,
    kPromptDeviceRefused = 1,
    kPromptNoDiskSpace = 2,
    kPromptPassword = 3,
    kPromptOldSystem = 4,
    kPromptBackupStalled = 5,
    kPromptDeviceNoAnswer = 6,
};

class CPromptDlg : public MyBaseWindow {
public:
    // The owner receives WM_DEVICE_RESUBSCRIBE when page 1, 4 or 6 is dismissed, and
    // WM_DEVICE_SOFTWARE from "btnDownload" (which dismisses the page).
    CPromptDlg(HWND owner, int page);
    // Sends WM_CLOSE to its window first, unless on page 3 (its modal loop closed it).
    ~CPromptDlg() override;

    DuiLib::CDuiString GetSkinFile() override { return DuiLib::CDuiString(L"dlg_prompt") + L".xml"; }
    // Fills the texts and shows the page given at construction.
    void InitWindow(DuiLib::TNotifyUI& msg) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    // Escape changes nothing on any page; Enter submits the password page as "btnSubmit"
    // does, which does nothing while the field is empty, and on another page presses the
    // page's OK ("btnCancel2"), else its "btnCancel", unless a button holds the keyboard (the
    // UI library presses that one). Other keys go to the UI library.
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

    // Selects the page in the tab layout, sizes the window for it, shows its buttons and
    // names the window by its title, then shows the window. A page out of the table only
    // selects and shows. The password page puts the keyboard in its field, and its
    // "btnSubmit" is off while the field is empty.
    void ShowPage(int page, const std::wstring& tabName = L"tabMain");
    // Page 2: the drive that lacks room (the mount point holding the backup folder) and,
    // unless it is 0, the room needed.
    void SetBackupSpace(std::uint64_t megabytes, const std::wstring& backupFolder);
    // Page 6: the device that does not answer, as it can be named.
    void SetSilentDevice(const std::wstring& device) { m_silentDevice = device; }
    // Page 3 asking for another password than the backup's: its title and text, the page
    // made taller for a longer text. Before Create, so that the window takes one size.
    void SetPasswordTexts(const std::wstring& title, const std::wstring& text);
    // The submitted password, handed over once (empty when none was submitted).
    std::wstring TakePassword();
    int GetPage() const { return m_page; }

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    void OnSubmit();
    void AskForPassword();
    void EnableSubmit();
    // The button that Enter presses on the page shown (see ResponseDefaultKeyEvent); null when
    // it is hidden or off.
    DuiLib::CButtonUI* AcknowledgingButton();
    // Page 1's texts: the device refused, or (page 6) it does not answer.
    void ShowDeviceTexts(bool silent);
    // Page 3 ends the modal loop with 1; other pages only hide, and pages 1, 4 and 6 tell the
    // owner to look for devices again, unless closed by WM_PROMPT_CLOSE.
    void Dismiss(bool resubscribe);
    // Every control of the name (a name may stand on several pages).
    void SetTextOfAll(const wchar_t* name, const std::wstring& text);

    std::wstring m_password;
    // Page 3's own title and text (SetPasswordTexts); empty: the backup password's.
    std::wstring m_passwordTitle;
    std::wstring m_passwordText;
    std::wstring m_silentDevice;
    int m_page;
    HWND m_owner;
};
