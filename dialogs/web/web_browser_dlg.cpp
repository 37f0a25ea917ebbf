/*
 * Implements the program's web window and the free functions that open the privacy and terms pages
 * in it. Open sorts each address: one whose scheme, host, port and path match the loading page or
 * an entry of m_ownPages loads in the given view; any other http or https address goes to the
 * external opener, or to the default browser while none is set; anything else is logged and
 * dropped. The engine's navigation, new-view and address-change callbacks pass through the same
 * checks. Load results move the "step" tab between its loading, page, failed and new-window pages.
 * The proxy follows the system's setting on every address change.
 */
#include "dialogs/web/web_browser_dlg.h"

#include <glib.h>

#include <cwchar>

#include "foundation/diagnostics/log.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/settings/process_values.h"
#include "foundation/system/system_proxy.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/web_pages.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/text/utf.h"
#include "update/server_urls.h"

using namespace DuiLib;

namespace {

constexpr DWORD kOverlappedWindow = 0x00CF0000u;  // WS_OVERLAPPEDWINDOW
constexpr DWORD kWindowEdge = 0x00000100u;        // WS_EX_WINDOWEDGE
constexpr UINT kNoActivate = 0x0010u;             // SWP_NOACTIVATE
constexpr UINT kResizeFlags = SWP_NOMOVE | SWP_NOZORDER | kNoActivate;

// A function-local static, so it exists before its first use; it stays empty until
// SetExternalPageOpener fills it, and while it is empty Open falls back to OpenUrl.
std::function<void(const std::wstring&, HWND)>& ExternalOpener()
{
    static std::function<void(const std::wstring&, HWND)> opener;
    return opener;
}

// Scheme, host, port and path of an address (query and fragment dropped); empty when it
// cannot be read.
std::wstring DocumentOf(const std::wstring& address)
{
    GUri* uri = g_uri_parse(WideToUtf8(address).c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) return {};
    gchar* document = g_uri_join(G_URI_FLAGS_NONE, g_uri_get_scheme(uri), nullptr, g_uri_get_host(uri),
                                 g_uri_get_port(uri), g_uri_get_path(uri), nullptr, nullptr);
    g_uri_unref(uri);
    std::wstring text = Utf8ToWide(document);
    g_free(document);
    return text;
}

bool IsWebAddress(const std::wstring& address)
{
    gchar* scheme = g_uri_parse_scheme(WideToUtf8(address).c_str());
    // The scheme is compared without regard to case, so "HTTPS:" counts as a web address.
    // g_uri_parse_scheme gives null when the address has no valid scheme, and the address is then
    // not a web address.
    bool web = scheme != nullptr && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
    g_free(scheme);
    return web;
}

void OpenOwnPage(const std::wstring& address, HWND owner)
{
    // With openWkeURL off, no window is built and the page goes straight to the default browser.
    if (!theOemBranding.openWkeURL) {
        OpenUrl(address, owner);
        return;
    }
    // ShowModal returns only after the window closes, which happens before dlg goes out of scope.
    CWebBrowserDlg dlg(address);
    dlg.Create(owner, L"", WS_VISIBLE | kOverlappedWindow, kWindowEdge);
    dlg.ResizeClient(1000, 600, kResizeFlags);
    dlg.CenterWindow();
    dlg.ShowModal();
}

}  // namespace

// Read from ServerUrls on each call. This is the constructor's default argument, so every new
// window takes the table as it is at that moment.
std::vector<std::wstring> OwnWebPages()
{
    EndpointTable table = ServerUrls();
    return {table.PrivacyPageUrl, table.TermsPageUrl};
}

void SetExternalPageOpener(std::function<void(const std::wstring&, HWND)> opener)
{
    ExternalOpener() = std::move(opener);
}

void OpenPrivacyPage(HWND owner) { OpenOwnPage(ServerUrls().PrivacyPageUrl, owner); }

void OpenTermsPage(HWND owner) { OpenOwnPage(ServerUrls().TermsPageUrl, owner); }

CWebBrowserDlg::CWebBrowserDlg(std::wstring address, std::vector<std::wstring> ownPages)
    : m_address(std::move(address)), m_ownPages(std::move(ownPages))
{
}

CControlUI* CWebBrowserDlg::CreateControl(const wchar_t* pstrClass)
{
    // Only the skin's "WkeWebkit2" class is built here; every other class name gets null from this
    // method.
    if (std::wcscmp(pstrClass, L"WkeWebkit2") == 0) return new CWkeWebkitUI;
    return nullptr;
}

std::wstring CWebBrowserDlg::LoadingPageAddress() const
{
    std::string file = WideToUtf8(ProgramFolder) + "/skin/loading.html";
    // g_filename_to_uri returns null for a path that is not absolute, and the address is then only
    // the query.
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    std::wstring address = uri != nullptr ? Utf8ToWide(uri) : std::wstring();
    g_free(uri);
    // The locale sits in the query, which DocumentOf drops, so the loading page matches itself in
    // IsOwnPage whatever the language.
    return address + L"?lc=" + ServerUrls().WebLocaleName;
}

bool CWebBrowserDlg::IsOwnPage(const std::wstring& address) const
{
    const std::wstring document = DocumentOf(address);
    // An empty or unparseable address is never an own page.
    if (document.empty()) return false;
    if (document == DocumentOf(LoadingPageAddress())) return true;
    for (const std::wstring& page : m_ownPages) {
        if (!page.empty() && document == DocumentOf(page)) return true;
    }
    return false;
}

void CWebBrowserDlg::Open(CWkeWebkitUI* view, const std::wstring& address)
{
    // With a null view, an own page is neither shown nor handed on. OnWkeCreateView passes null
    // only for addresses that are not own.
    if (IsOwnPage(address)) {
        if (view != nullptr) view->Navigate(address);
        return;
    }
    // Addresses such as file: or javascript: ones are logged and dropped; they are never opened
    // anywhere.
    if (!IsWebAddress(address)) {
        WriteLogLine(L"Web window: refused %ls", address.c_str());
        return;
    }
    if (ExternalOpener()) {
        ExternalOpener()(address, m_hWnd);
    } else {
        OpenUrl(address, m_hWnd);
    }
}

void CWebBrowserDlg::Init()
{
    CenterWindow();
    // When LoadWkeApi fails, the window closes before any control is looked up. The view pointers
    // then stay null, and the callbacks check for that.
    if (!LoadWkeApi()) {
        ShowLangError(L"InitNodeDllFailed", m_hWnd);
        Close(1);
        return;
    }
    m_step = static_cast<CTabLayoutUI*>(m_pm.FindControl(L"step"));
    m_urlEdit = m_pm.FindControl(L"urlEdit");
    m_loading = static_cast<CWkeWebkitUI*>(m_pm.FindControl(L"ieLoading"));
    m_page = static_cast<CWkeWebkitUI*>(m_pm.FindControl(L"ie"));
    m_newTab = static_cast<CWkeWebkitUI*>(m_pm.FindControl(L"ieNewTab"));
    SetTexts();
    // Proxy and language first: setting either later would cancel the loads in flight.
    ApplySystemProxy(true);
    WkeSetLanguage(ServerUrls().WebLanguageTag);
    // Only the first own page's origin gets the bridge. A program page served from a second origin
    // is still shown, but its script cannot reach OnWkeJsCall.
    const std::wstring bridgeOrigin = m_ownPages.empty() ? std::wstring() : WkeOriginOf(m_ownPages.front());
    if (m_page != nullptr) {
        m_page->SetBridgeOrigin(bridgeOrigin);
        m_page->SetWkeCallback(this);
        // An empty address leaves "ie" unloaded; the loading page below still loads.
        if (!m_address.empty()) {
            Open(m_page, m_address);
            ApplyZoom(m_page);
        }
    }
    if (m_loading != nullptr) {
        m_loading->SetWkeCallback(this);
        // The loading view gets callbacks but no bridge origin.
        m_loading->Navigate(LoadingPageAddress());
        ApplyZoom(m_loading);
    }
    if (m_newTab != nullptr) {
        m_newTab->SetBridgeOrigin(bridgeOrigin);
        m_newTab->SetWkeCallback(this);
        ApplyZoom(m_newTab);
    }
}

void CWebBrowserDlg::SetTexts()
{
    static constexpr std::pair<const wchar_t*, const wchar_t*> kTips[] = {
        {L"btnBack", L"WebWindowBack"}, {L"btnforward", L"WebWindowForward"}, {L"btnRefresh", L"WebWindowReload"},
        {L"btnGo", L"WebWindowGo"}, {L"btnClose", L"WebWindowClose"}};
    for (const auto& [name, key] : kTips) {
        if (CControlUI* control = m_pm.FindControl(name)) control->SetToolTip(LoadLangString(key, L"UI").c_str());
    }
    SetDlgItemTextW(L"txtLoadFailed", LoadLangString(L"WebWindowLoadFailed", L"UI").c_str());
    // Looked up inside the failure page, because the toolbar also has a control named
    // "btnRefresh", which gets only a tooltip.
    CControlUI* failedPage = m_step != nullptr ? m_step->GetItemAt(kWebStepFailed) : nullptr;
    if (CControlUI* retry = failedPage != nullptr ? m_pm.FindSubControlByName(failedPage, L"btnRefresh") : nullptr)
        retry->SetText(LoadLangString(L"WebWindowRetry", L"UI").c_str());
}

LRESULT CWebBrowserDlg::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

void CWebBrowserDlg::ApplyZoom(CWkeWebkitUI* view)
{
    const int dpi = m_pm.GetDPIObj()->GetDPI();
    // Zoom applies only above 96 DPI. For example, 144 DPI gives 144 / 96 = 1.5. At 96 DPI or
    // below, the engine's zoom is left as it is.
    if (view != nullptr && dpi > 96) view->SetZoomFactor(dpi / 96.0);
}

void CWebBrowserDlg::ApplySystemProxy(bool useSystem)
{
    if (useSystem && IsSystemProxyEnabled()) {
        SystemProxyConfig config;
        GetSystemProxyConfig(config);
        // When the system proxy is on but of kind 0, the proxy stays as it was. Kind 2 maps to
        // engine type 2, and any other kind maps to 1. When the system proxy is off, the empty
        // config clears the proxy.
        if (config.kind == 0) return;
        WkeConfigureProxy({config.kind == 2 ? 2 : 1, config.host, config.port});
        return;
    }
    WkeConfigureProxy({});
}

void CWebBrowserDlg::WatchPageAddress(const std::wstring& address)
{
    // An empty address leaves the proxy untouched.
    if (address.empty()) return;
    static constexpr const wchar_t* kOwnProxySites[] = {L".twitter.com/", L".facebook.com/", L".google.com/"};
    if (address.find(L"proxy?proxy_url=") != std::wstring::npos) {
        bool named = false;
        for (const wchar_t* site : kOwnProxySites) named = named || address.find(site) != std::wstring::npos;
        if (!named) {
            WkeConfigureProxy({});
            return;
        }
    }
    ApplySystemProxy(true);
}

void CWebBrowserDlg::Go()
{
    // Typed text goes through Open like any link, so a foreign address typed in the address field
    // never loads in the window.
    if (m_urlEdit != nullptr && m_page != nullptr) Open(m_page, m_urlEdit->GetText());
}

void CWebBrowserDlg::Notify(TNotifyUI& msg)
{
    // A null sender gives an empty name, which matches no button.
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (msg.sType == L"click") {
        if (name == L"btnClose") {
            Close(1);
            return;
        }
        if (m_page != nullptr && name == L"btnBack") m_page->Back();
        if (m_page != nullptr && name == L"btnforward") m_page->Forward();
        // Both the toolbar's and the failure page's "btnRefresh" use OnClick's code.
        if (name == L"btnRefresh") OnClick(msg);
        if (name == L"btnGo") Go();
    } else if (msg.sType == L"return" && name == L"urlEdit") {
        Go();
    }
    // Every notification reaches the base class except the close click, which returns first.
    MyBaseWindow::Notify(msg);
}

void CWebBrowserDlg::OnClick(TNotifyUI& msg)
{
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (name == L"btnClose") {
        Close(1);
    } else if (name == L"btnRefresh") {
        // The page tab is shown first. If the reload fails, OnWkeLoadingFinish moves back to
        // kWebStepFailed.
        if (m_step != nullptr) m_step->SelectItem(kWebStepPage);
        if (m_page != nullptr) m_page->Reload();
    }
}

void CWebBrowserDlg::OnWkeTitleChanged(CWkeWebkitUI*, const std::wstring&) {}

void CWebBrowserDlg::OnWkeURLChanged(CWkeWebkitUI*, const std::wstring& address) { WatchPageAddress(address); }

void CWebBrowserDlg::OnWkeAlertBox(CWkeWebkitUI*, const std::wstring& text) { ShowMessageText(m_hWnd, text, L"", 0, false); }

bool CWebBrowserDlg::OnWkeNavigation(CWkeWebkitUI* view, WkeNavigationType, const std::wstring& address)
{
    // Returning true lets the engine go on. An empty address is allowed, and own pages load in
    // place. Any other address goes to Open and the engine's navigation is cancelled.
    if (address.empty()) return true;
    DebugTrace(L"Navigat to %ls\n", address.c_str());
    WatchPageAddress(address);
    if (IsOwnPage(address)) return true;
    Open(view, address);
    return false;
}

void CWebBrowserDlg::OnWkeCreateView(CWkeWebkitUI*, const std::wstring& address)
{
    if (address.empty()) return;
    if (!IsOwnPage(address)) {
        Open(nullptr, address);
        return;
    }
    // Marks the coming load as the new-window page, so that its successful finish selects
    // kWebStepNewWindow.
    m_firstLoad = 0;
    if (m_newTab != nullptr) m_newTab->Navigate(address);
}

void CWebBrowserDlg::OnWkeLoadingFinish(CWkeWebkitUI* view, const std::wstring&, WkeLoadingResult result,
                                        const std::wstring&)
{
    if (m_step == nullptr) return;
    // A failure selects the failed tab. The first success after an own new-view request selects
    // the new-window tab. m_firstLoad returns to 1 after any finish. While the loading tab is
    // still current, a finish from any view but the loading view shows the page tab.
    if (result == WKE_LOADING_FAILED) {
        m_step->SelectItem(kWebStepFailed);
    } else if (m_firstLoad == 0 && result == WKE_LOADING_SUCCEEDED) {
        m_step->SelectItem(kWebStepNewWindow);
    }
    m_firstLoad = 1;
    if (m_step->GetCurSel() == kWebStepLoading && view != m_loading) m_step->SelectItem(kWebStepPage);
}

std::wstring CWebBrowserDlg::OnWkeJsCall(CWkeWebkitUI*, const std::wstring& command, const std::wstring& argument)
{
    m_scriptCommand = command;
    // WM_CLOSE is posted, so the window closes only after this callback has returned to the loop.
    if (command.starts_with(L"{") || command == L"CloseWindow") {
        ::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
    } else if (command == L"SetWindowSize") {
        wchar_t* end = nullptr;
        long width = std::wcstol(argument.c_str(), &end, 10);
        // For the argument "800,600", wcstol stops at the comma with width 800, and the height is
        // read one character later as 600. "garbage" gives a width of 0, and a missing second part
        // gives a height of 0; either leaves the size unchanged.
        long height = (end != nullptr && *end != L'\0') ? std::wcstol(end + 1, nullptr, 10) : 0;
        if (width > 0 && height > 0) ResizeClient(static_cast<int>(width), static_cast<int>(height), kResizeFlags);
    } else if (command == L"alert") {
        ShowMessageText(m_hWnd, argument, L"", 0, false);
    }
    // Every command answers the script with an empty string.
    return {};
}
