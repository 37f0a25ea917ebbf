#include "backup/prompt/prompt_dlg.h"

#include <array>
#include <functional>

#include "backup/prompt/drive_of_folder.h"
#include "backup/prompt/password_text.h"
#include "foundation/language/file_size_text.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/window_messages.h"
#include "foundation/ui/web_pages.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/container.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/layouts.h"

using namespace DuiLib;

namespace {

constexpr UINT kNoMoveNoZOrder = SWP_NOMOVE | SWP_NOZORDER;

struct PageLayout {
    int width;
    int height;
    bool online;
    bool submit;
    bool cancel;
};

// Client sizes in 96-dpi pixels and the buttons each page shows.
constexpr std::array<PageLayout, 6> kPages{{
    {400, 200, true, false, true},
    {510, 360, false, false, false},
    {400, 200, false, false, false},
    {400, 200, false, true, false},
    {400, 200, true, false, true},
    {650, 380, false, false, false},
}};

// Page 3 with a text of its own (SetPasswordTexts).
constexpr int kLongPasswordPageHeight = 320;

// Controls and their texts (section "UI"); a name may stand on several pages.
constexpr std::pair<const wchar_t*, const wchar_t*> kTexts[] = {
    {L"txtTitle0", L"PromptToolTitle"},     {L"txtText0", L"PromptToolText"},
    {L"btnDownload", L"PromptDownload"},    {L"txtTitle1", L"PromptTrustTitle"},
    {L"txtText1", L"PromptTrustText"},      {L"txtHint1", L"PromptTrustHint"},
    {L"txtTitle2", L"PromptSpaceTitle"},
    {L"txtTitle3", L"PromptPasswordTitle"}, {L"txtText3", L"PromptPasswordText"},
    {L"btnSubmit", L"PromptSubmit"},        {L"txtTitle4", L"PromptOldSystemTitle"},
    {L"txtTitle5", L"PromptStalledTitle"},  {L"txtText5", L"PromptStalledText"},
    {L"txtHint5", L"PromptStalledHint"},
    {L"btnOnline", L"PromptOnline"},        {L"btnCancel", L"PromptCancel"},
    {L"btnCancel2", L"PromptGotIt"},
};

// The language text with its one "%s" replaced: the language file is not ours to trust
// with format directives. The value (a path, a system's name) is isolated from the text's
// direction, so that it reads whole inside a right-to-left sentence.
std::wstring TextWith(const wchar_t* key, const std::wstring& value)
{
    std::wstring text = LoadLangString(key, L"UI");
    if (const std::size_t at = text.find(L"%s"); at != std::wstring::npos)
        text.replace(at, 2, L"\u2068" + value + L"\u2069");
    return text;
}

void ForEachNamed(CControlUI* control, const CDuiString& name, const std::function<void(CControlUI*)>& fn)
{
    if (control == nullptr) return;
    if (control->GetName() == name) fn(control);
    if (auto* container = dynamic_cast<CContainerUI*>(control))
        for (int i = 0; i < container->GetCount(); ++i) ForEachNamed(container->GetItemAt(i), name, fn);
}

}  // namespace

CPromptDlg::CPromptDlg(HWND owner, int page) : m_page(page), m_owner(owner) {}

CPromptDlg::~CPromptDlg()
{
    if (m_page != kPromptPassword && ::IsWindow(m_hWnd)) SendMessage(WM_CLOSE);
    WipePassword(m_password);
}

void CPromptDlg::InitWindow(TNotifyUI&)
{
    for (const auto& [name, key] : kTexts) SetTextOfAll(name, LoadLangString(key, L"UI"));
    if (auto* edit = dynamic_cast<CEditUI*>(m_pm.FindControl(L"Password")))
        edit->SetTipValue(LoadLangString(L"PromptPasswordTip", L"UI"));
    ShowPage(m_page, L"tabMain");
}

void CPromptDlg::SetTextOfAll(const wchar_t* name, const std::wstring& text)
{
    ForEachNamed(m_pm.GetRoot(), name, [&text](CControlUI* control) { control->SetText(text); });
}

void CPromptDlg::ShowPage(int page, const std::wstring& tabName)
{
    auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(tabName));
    if (tab != nullptr) {
        const bool silent = page == kPromptDeviceNoAnswer;
        const int item = silent ? kPromptDeviceRefused : page;
        tab->SelectItem(item);
        m_page = page;
        if (item == kPromptDeviceRefused) ShowDeviceTexts(silent);
        if (item >= 0 && item < static_cast<int>(kPages.size())) {
            const PageLayout& layout = kPages[static_cast<std::size_t>(item)];
            const bool ownPasswordText = page == kPromptPassword && !m_passwordTitle.empty();
            ResizeClient(layout.width, ownPasswordText ? kLongPasswordPageHeight : layout.height, kNoMoveNoZOrder);
            ShowWindow(L"btnOnline", layout.online);
            ShowWindow(L"btnSubmit", layout.submit);
            ShowWindow(L"btnCancel", layout.cancel);
            // The bar of the shared buttons takes no room on pages without them.
            ShowWindow(L"layButtons", layout.online || layout.cancel);
            if (ownPasswordText) {
                SetDlgItemTextW(L"txtTitle3", m_passwordTitle);
                SetDlgItemTextW(L"txtText3", m_passwordText);
            }
            if (page == kPromptOldSystem) SetDlgItemTextW(L"txtTooLowOS", TextWith(L"TooLowOS", OsVersionName));
            // The page's title names the window.
            SetTitle(GetDlgItemTextW(L"txtTitle" + std::to_wstring(item)));
        }
    }
    CWindowWnd::ShowWindow(true);
    if (m_page == kPromptPassword) AskForPassword();
}

void CPromptDlg::ShowDeviceTexts(bool silent)
{
    SetDlgItemTextW(L"txtTitle1", LoadLangString(silent ? L"PromptNoAnswerTitle" : L"PromptTrustTitle", L"UI"));
    SetDlgItemTextW(L"txtText1", silent ? TextWith(L"PromptNoAnswerText", m_silentDevice)
                                        : LoadLangString(L"PromptTrustText", L"UI"));
    SetDlgItemTextW(L"txtHint1", LoadLangString(silent ? L"PromptNoAnswerHint" : L"PromptTrustHint", L"UI"));
}

void CPromptDlg::AskForPassword()
{
    // Typing goes to the field, and nothing is sent until something is typed.
    CControlUI* edit = m_pm.FindControl(L"Password");
    if (edit != nullptr) edit->SetFocus();
    EnableSubmit();
}

void CPromptDlg::EnableSubmit()
{
    CControlUI* edit = m_pm.FindControl(L"Password");
    EnableWindow(L"btnSubmit", edit != nullptr && !edit->GetText().empty());
}

void CPromptDlg::SetBackupSpace(std::uint64_t megabytes, const std::wstring& backupFolder)
{
    wchar_t size[64] = {};
    FormatFileSize(megabytes << 20, size, sizeof size);
    if (!backupFolder.empty())
        SetDlgItemTextW(L"BackupDisk", TextWith(L"DiskspaceNoEnough", DriveOfFolder(backupFolder)));
    SetDlgItemTextW(L"BackupSize", TextWith(L"BackupSize", size));
    ShowWindow(L"BackupSize", megabytes != 0);
}

void CPromptDlg::SetPasswordTexts(const std::wstring& title, const std::wstring& text)
{
    m_passwordTitle = title;
    m_passwordText = text;
}

std::wstring CPromptDlg::TakePassword() { return ::TakePassword(m_password); }

LRESULT CPromptDlg::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = uMsg == WM_PROMPT_HIDE || uMsg == WM_PROMPT_CLOSE;
    if (bHandled) Dismiss(uMsg == WM_PROMPT_HIDE);
    return 0;
}

void CPromptDlg::Notify(TNotifyUI& msg)
{
    MyBaseWindow::Notify(msg);
    if (msg.sType == L"click") OnClick(msg);
    else if (msg.sType == L"textchanged" && msg.pSender != nullptr && msg.pSender->GetName() == L"Password")
        EnableSubmit();
}

void CPromptDlg::OnClick(TNotifyUI& msg)
{
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (name == L"btnClose2" || name == L"btnCancel" || name == L"btnCancel2") {
        Dismiss(true);
    } else if (name == L"btnSubmit") {
        OnSubmit();
    } else if (name == L"btnOnline") {
        OpenChatPage(m_hWnd);
        Dismiss(true);
    } else if (name == L"btnDownload") {
        // The owner has the device support installed, or says what to check when it is.
        ::PostMessage(m_owner, WM_DEVICE_SOFTWARE, 0, 0);
        Dismiss(false);
    }
}

void CPromptDlg::OnSubmit()
{
    CControlUI* edit = m_pm.FindControl(L"Password");
    WipePassword(m_password);
    m_password = edit != nullptr ? edit->GetText() : std::wstring();
    // An empty password is never sent: the device would only call it wrong.
    if (m_password.empty()) return;
    edit->SetText(L"");  // the edit keeps no copy once the password is taken
    Close(1);
}

LRESULT CPromptDlg::ResponseDefaultKeyEvent(WPARAM wParam)
{
    if (wParam == VK_ESCAPE) return 1;
    if (wParam != VK_RETURN) return 0;
    if (m_page == kPromptPassword) {
        OnSubmit();
        return 1;
    }
    // No control of a notice page holds the keyboard when it shows: without a default button
    // Enter would reach nothing, where a message box's default button takes it.
    return PressOnEnter(AcknowledgingButton());
}

CButtonUI* CPromptDlg::AcknowledgingButton()
{
    auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tabMain"));
    auto* page = tab != nullptr ? dynamic_cast<CContainerUI*>(tab->GetItemAt(tab->GetCurSel())) : nullptr;
    auto* button = dynamic_cast<CButtonUI*>(page != nullptr ? page->FindSubControl(L"btnCancel2") : nullptr);
    if (button == nullptr) button = dynamic_cast<CButtonUI*>(m_pm.FindControl(L"btnCancel"));
    return button != nullptr && button->IsVisible() && button->IsEnabled() ? button : nullptr;
}

void CPromptDlg::Dismiss(bool resubscribe)
{
    if (m_page == kPromptPassword) {
        Close(1);
        return;
    }
    CWindowWnd::ShowWindow(false);
    if (resubscribe && (m_page == kPromptDeviceRefused || m_page == kPromptOldSystem || m_page == kPromptDeviceNoAnswer))
        ::PostMessage(m_owner, WM_DEVICE_RESUBSCRIBE, 0, 0);
}
