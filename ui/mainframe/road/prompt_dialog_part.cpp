/*
 * Wraps a CPromptDlg behind IPromptDialog. The factory builds it with its owner and first page,
 * Open creates and centres its window, and every other call goes straight to the dialog.
 */
#include "ui/mainframe/road/prompt_dialog_part.h"

#include "backup/prompt/prompt_dlg.h"

namespace {

class PromptDialogPart final : public IPromptDialog {
public:
    PromptDialogPart(HWND owner, int page) : m_dialog(owner, page) {}
    HWND Open(HWND owner) override
    {
        // A failed Create returns null, so the caller can tell that no window came up.
        if (m_dialog.Create(owner, L"", kDialogStyle, 0, 0, 0, 0, 0) == nullptr) return nullptr;
        m_dialog.CenterWindow();
        return m_dialog.GetHWND();
    }
    HWND GetHWND() const override { return m_dialog.GetHWND(); }
    void ShowPage(int page, const std::wstring& tabName) override { m_dialog.ShowPage(page, tabName); }
    void SetBackupSpace(std::uint64_t megabytes, const std::wstring& backupFolder) override
    {
        m_dialog.SetBackupSpace(megabytes, backupFolder);
    }
    void SetSilentDevice(const std::wstring& device) override { m_dialog.SetSilentDevice(device); }
    // The pointer is to the dialog's own paint manager, so it is valid only while this part lives.
    DuiLib::CPaintManagerUI* GetPaintManager() override { return &m_dialog.m_pm; }

private:
    CPromptDlg m_dialog;
};

}  // namespace

std::unique_ptr<IPromptDialog> MakePromptDialogPart(HWND owner, int page)
{
    return std::make_unique<PromptDialogPart>(owner, page);
}
