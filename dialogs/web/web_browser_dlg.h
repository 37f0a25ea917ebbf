// CWebBrowserDlg: the program's modal web window for its own pages (the privacy policy and
// the terms of use). A local loading page shows while the page loads, failed loads get a
// page of their own, and the page's script can resize or close the window. The window shows
// nothing but the program's pages: every other address, in a link, a new-window request or
// the address field, is handed to the default browser when it is a web address, and dropped
// otherwise; only pages of the program's site may use the script bridge.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/ui/my_base_window.h"
#include "platform/wke/wke_webkit.h"

namespace DuiLib {
class CTabLayoutUI;
}

// Pages of "step".
constexpr int kWebStepLoading = 0;
constexpr int kWebStepPage = 1;
constexpr int kWebStepFailed = 2;
constexpr int kWebStepNewWindow = 3;

// The program's pages: the privacy and terms addresses of the endpoint table.
std::vector<std::wstring> OwnWebPages();
// Where addresses the window refuses go; the default browser unless replaced (tests).
void SetExternalPageOpener(std::function<void(const std::wstring&, HWND)> opener);

void OpenPrivacyPage(HWND owner);
void OpenTermsPage(HWND owner);

class CWebBrowserDlg : public MyBaseWindow, public DuiLib::IWkeCallback {
public:
    explicit CWebBrowserDlg(std::wstring address, std::vector<std::wstring> ownPages = OwnWebPages());
    ~CWebBrowserDlg() override = default;

    void Init() override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    DuiLib::CDuiString GetSkinFile() override { return L"dlg_webbrowser.xml"; }
    DuiLib::CControlUI* CreateControl(const wchar_t* pstrClass) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    virtual void AfterInitWindow() {}

    void OnWkeTitleChanged(DuiLib::CWkeWebkitUI* view, const std::wstring& title) override;
    void OnWkeURLChanged(DuiLib::CWkeWebkitUI* view, const std::wstring& address) override;
    void OnWkeAlertBox(DuiLib::CWkeWebkitUI* view, const std::wstring& text) override;
    bool OnWkeNavigation(DuiLib::CWkeWebkitUI* view, DuiLib::WkeNavigationType type,
                         const std::wstring& address) override;
    void OnWkeCreateView(DuiLib::CWkeWebkitUI* view, const std::wstring& address) override;
    void OnWkeLoadingFinish(DuiLib::CWkeWebkitUI* view, const std::wstring& address,
                            DuiLib::WkeLoadingResult result, const std::wstring& reason) override;
    std::wstring OnWkeJsCall(DuiLib::CWkeWebkitUI* view, const std::wstring& command,
                             const std::wstring& argument) override;

    void ApplyZoom(DuiLib::CWkeWebkitUI* view);
    void ApplySystemProxy(bool useSystem);
    void WatchPageAddress(const std::wstring& address);

    // The local loading page for the UI language.
    std::wstring LoadingPageAddress() const;
    // One of the program's pages, or the loading page.
    bool IsOwnPage(const std::wstring& address) const;
    const std::wstring& ScriptCommand() const { return m_scriptCommand; }

private:
    // Shows an own page in the view; hands any other web address to the browser.
    void Open(DuiLib::CWkeWebkitUI* view, const std::wstring& address);
    void Go();
    void SetTexts();

    int m_firstLoad = 1;
    std::wstring m_address;
    std::wstring m_scriptCommand;
    DuiLib::CTabLayoutUI* m_step = nullptr;
    DuiLib::CWkeWebkitUI* m_loading = nullptr;
    DuiLib::CWkeWebkitUI* m_page = nullptr;
    DuiLib::CWkeWebkitUI* m_newTab = nullptr;
    DuiLib::CControlUI* m_urlEdit = nullptr;
    std::vector<std::wstring> m_ownPages;
};
