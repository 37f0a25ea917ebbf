// The web window on screen against pages of the test's own server on 127.0.0.1: the script
// bridge of the program's site, addresses the window refuses (handed to a fake browser),
// new-window links and failed loads.
#include "dialogs/web/web_browser_dlg.h"

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/tests/loopback_server.h"
#include "foundation/ui/tests/skinned_display_test.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/core/test_support.h"
#include "platform/text/utf.h"

using namespace DuiLib;

namespace {

// Upper bound for each wait on the engine or the window.
constexpr int kLoadTimeoutMs = 20000;

std::string Page(const std::string& body)
{
    // Wraps a body in a minimal UTF-8 HTML document for the loopback server to serve.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>";
}

class web_window : public SkinnedDisplayTest {
protected:
    void SetUp() override
    {
        SkinnedDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Refused addresses land in browser_ instead of a real browser. When the fixture is
        // skipped, no opener is installed.
        SetExternalPageOpener([this](const std::wstring& address, HWND) { browser_.push_back(address); });
    }
    void TearDown() override
    {
        // The window is destroyed before the opener is cleared.
        dlg_.reset();
        SetExternalPageOpener(nullptr);
    }

    std::wstring Own(const LoopbackServer& server, const char* path) { return Utf8ToWide(server.Url(path)); }

    // Opens the window on the address with the given own pages and waits until it leaves the
    // loading page.
    void Open(const std::wstring& address, std::vector<std::wstring> ownPages)
    {
        dlg_ = std::make_unique<CWebBrowserDlg>(address, std::move(ownPages));
        // The same style and extended style as OpenOwnPage, written as raw values.
        dlg_->Create(nullptr, L"", WS_VISIBLE | 0x00CF0000u, 0x100u);
        ASSERT_TRUE(::IsWindow(dlg_->GetHWND()));
        // Init starts on the loading tab, so any other tab means the main page has either loaded
        // or failed.
        ASSERT_TRUE(test::RunUntil([this] { return Step() != kWebStepLoading; }, kLoadTimeoutMs));
    }
    int Step() const
    {
        auto* step = static_cast<CTabLayoutUI*>(dlg_->m_pm.FindControl(L"step"));
        // -1 when the skin has no "step" control.
        return step != nullptr ? step->GetCurSel() : -1;
    }
    CWkeWebkitUI* View(const wchar_t* name) { return static_cast<CWkeWebkitUI*>(dlg_->m_pm.FindControl(name)); }
    void RunScript(const wchar_t* view, const std::string& script)
    {
        // Evaluated straight in the view's WebKit view, with no callback or result awaited. Its
        // effects are checked by polling afterwards.
        webkit_web_view_evaluate_javascript(View(view)->GetWebView(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    }
    // Runs the loop for a while: what must not happen has had its chance.
    static void Settle(int ms = 1500)
    {
        // A predicate that is never true makes RunUntil run the loop for the whole time.
        test::RunUntil([] { return false; }, ms);
    }

    std::unique_ptr<CWebBrowserDlg> dlg_;
    std::vector<std::wstring> browser_;
};

TEST_F(web_window, TheSitesBridgeResizesTheWindowAndClosesIt)
{
    LoopbackServer site;
    site.Script("/pdf/privacy.html", ScriptedReply::Text(Page("<p>Privacy</p>")));
    Open(Own(site, "/pdf/privacy.html"), {Own(site, "/pdf/privacy.html"), Own(site, "/pdf/tos.html")});
    EXPECT_EQ(Step(), kWebStepPage);
    HWND hwnd = dlg_->GetHWND();

    // The bridge function passes the command and argument to OnWkeJsCall; "800,600" parses to an
    // 800 by 600 client area.
    RunScript(L"ie", "tessalyCall('SetWindowSize', '800,600')");
    ASSERT_TRUE(test::RunUntil([hwnd] {
        RECT rc{};
        DuiLib::GetClientRect(hwnd, &rc);
        return rc.right - rc.left == 800 && rc.bottom - rc.top == 600;
    }, kLoadTimeoutMs));
    // ScriptCommand keeps the last command the bridge delivered.
    EXPECT_EQ(dlg_->ScriptCommand(), L"SetWindowSize");

    RunScript(L"ie", "tessalyCall('CloseWindow', '')");
    // CloseWindow posts WM_CLOSE, so the window is gone once the loop has handled it.
    EXPECT_TRUE(test::RunUntil([hwnd] { return !::IsWindow(hwnd); }, kLoadTimeoutMs));
}

TEST_F(web_window, ABridgeCallFromAnotherOriginIsIgnored)
{
    // The terms page lives on a second origin: the window shows it, but the bridge belongs
    // to the first page's site alone.
    LoopbackServer site, other;
    other.Script("/pdf/tos.html", ScriptedReply::Text(Page("<p>Terms</p>")));
    // The front entry is the first server's privacy page, so the bridge origin is that server. The
    // page shown comes from the second server.
    Open(Own(other, "/pdf/tos.html"), {Own(site, "/pdf/privacy.html"), Own(other, "/pdf/tos.html")});
    EXPECT_EQ(Step(), kWebStepPage);
    HWND hwnd = dlg_->GetHWND();

    // Both closing forms are sent. Neither reaches OnWkeJsCall, as the empty ScriptCommand below
    // confirms.
    RunScript(L"ie", "tessalyCall('CloseWindow', ''); tessalyCall('{\"close\":1}', '')");
    Settle();
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_EQ(dlg_->ScriptCommand(), L"");
}

TEST_F(web_window, AddressesOfOtherSitesGoToTheBrowserNotTheWindow)
{
    struct Case {
        const char* name;
        std::string script;       // run in the page; empty: typed into "urlEdit" and "Go" clicked
        const char* typed;        // the address typed (relative to the other server)
    };
    LoopbackServer site, other;
    // The privacy page holds a plain link and a target="_blank" link, both pointing to the other
    // server.
    site.Script("/pdf/privacy.html",
                ScriptedReply::Text(Page("<a id=\"same\" href=\"" + other.Url("/elsewhere.html") + "\">x</a>"
                                         "<a id=\"blank\" target=\"_blank\" href=\"" + other.Url("/popup.html") +
                                         "\">y</a>")));
    other.Script("/elsewhere.html", ScriptedReply::Text(Page("elsewhere")));
    other.Script("/popup.html", ScriptedReply::Text(Page("popup")));
    other.Script("/typed.html", ScriptedReply::Text(Page("typed")));
    const std::wstring privacy = Own(site, "/pdf/privacy.html");
    Open(privacy, {privacy, Own(site, "/pdf/tos.html")});
    ASSERT_EQ(Step(), kWebStepPage);

    const Case cases[] = {
        {"link", "document.getElementById('same').click()", "/elsewhere.html"},
        {"new window", "document.getElementById('blank').click()", "/popup.html"},
        {"address field", "", "/typed.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browser_.clear();
        // Each route must hand exactly this address to the fake browser, once.
        const std::wstring expected = Utf8ToWide(other.Url(c.typed));
        if (c.script.empty()) {
            dlg_->m_pm.FindControl(L"urlEdit")->SetText(expected);
            test::Click(dlg_->GetHWND(), dlg_->m_pm.FindControl(L"btnGo"));
        } else {
            RunScript(L"ie", c.script);
        }
        ASSERT_TRUE(test::RunUntil([this] { return !browser_.empty(); }, kLoadTimeoutMs));
        EXPECT_EQ(browser_, std::vector<std::wstring>{expected});
        // Settle gives the engine time to fetch. Zero requests on the other server show that the
        // window never loaded the page, and "ie" still shows the privacy page.
        Settle(500);
        EXPECT_EQ(other.RequestCount(c.typed), 0u) << "the window fetched the other site's page";
        EXPECT_EQ(View(L"ie")->GetURL(), privacy);
        EXPECT_EQ(Step(), kWebStepPage);
    }
}

TEST_F(web_window, AnOwnNewWindowLinkShowsTheThirdPage)
{
    LoopbackServer site;
    const std::wstring terms = Own(site, "/pdf/tos.html");
    site.Script("/pdf/privacy.html", ScriptedReply::Text(Page("<a id=\"blank\" target=\"_blank\" href=\"" +
                                                              site.Url("/pdf/tos.html") + "\">terms</a>")));
    site.Script("/pdf/tos.html", ScriptedReply::Text(Page("<p>Terms</p>")));
    const std::wstring privacy = Own(site, "/pdf/privacy.html");
    Open(privacy, {privacy, terms});
    ASSERT_EQ(Step(), kWebStepPage);

    // An own target="_blank" link reaches OnWkeCreateView, which loads "ieNewTab". Its successful
    // finish selects the new-window tab.
    RunScript(L"ie", "document.getElementById('blank').click()");
    ASSERT_TRUE(test::RunUntil([this] { return Step() == kWebStepNewWindow; }, kLoadTimeoutMs));
    EXPECT_EQ(View(L"ieNewTab")->GetURL(), terms);
    // An own page is never handed to the browser.
    EXPECT_TRUE(browser_.empty());
}

TEST_F(web_window, AFailedLoadShowsTheFailurePage)
{
    std::wstring privacy;
    {
        LoopbackServer gone;  // its port refuses connections once it is destroyed
        privacy = Own(gone, "/pdf/privacy.html");
    }
    // The refused connection fails the load, which selects the failed tab.
    Open(privacy, {privacy});
    EXPECT_EQ(Step(), kWebStepFailed);
}

TEST_F(web_window, TryAgainAfterAFailedLoadShowsThePage)
{
    LoopbackServer site;
    // A reply cut short inside its body: a GET whose connection drops before any reply is
    // sent again by the engine, one whose body is cut is not.
    ScriptedReply cut = ScriptedReply::Text(Page("<p>Privacy</p>"));
    // Content-Length promises 1000 bytes but only a few are sent, so this first load fails. The
    // sequence serves the full page on the next request.
    cut.raw = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1000\r\n\r\n<p>Priv";
    site.ScriptSequence("/pdf/privacy.html", {cut, ScriptedReply::Text(Page("<p>Privacy</p>"))});
    const std::wstring privacy = Own(site, "/pdf/privacy.html");
    Open(privacy, {privacy});
    ASSERT_EQ(Step(), kWebStepFailed);

    auto* step = static_cast<CTabLayoutUI*>(dlg_->m_pm.FindControl(L"step"));
    // The failure page's own retry button, not the toolbar's button of the same name.
    CControlUI* retry = dlg_->m_pm.FindSubControlByName(step->GetItemAt(kWebStepFailed), L"btnRefresh");
    ASSERT_NE(retry, nullptr);
    // Lets the failure page lay out, so the click lands on the button.
    test::RunUntilIdle();
    test::Click(dlg_->GetHWND(), retry);
    // Waits for the reload to finish as well, because OnClick selects the page tab before
    // reloading.
    ASSERT_TRUE(test::RunUntil([this] { return Step() == kWebStepPage && !View(L"ie")->IsLoading(); }, kLoadTimeoutMs)) << Step() << " " << site.RequestCount("/pdf/privacy.html");
    // Two requests: the cut one and the retry. The engine did not resend the cut request on its
    // own.
    EXPECT_EQ(site.RequestCount("/pdf/privacy.html"), 2u);
}

TEST_F(web_window, OnlyTheProgramsPagesAndTheLoadingPageAreOwn)
{
    // Built but never created: IsOwnPage needs no window.
    CWebBrowserDlg dlg(L"", {L"https://site.test/pdf/privacy.html", L"https://site.test/pdf/tos.html"});
    // The query and fragment are ignored. Scheme, port and path must match, and host-suffix or
    // user-info forms, non-web schemes and the empty address are never own.
    const std::pair<std::wstring, bool> cases[] = {
        {L"https://site.test/pdf/privacy.html", true},
        {L"https://site.test/pdf/tos.html?lang=de#top", true},
        {dlg.LoadingPageAddress(), true},
        {L"http://site.test/pdf/privacy.html", false},
        {L"https://site.test:8443/pdf/privacy.html", false},
        {L"https://site.test/pdf/other.html", false},
        {L"https://site.test.evil.test/pdf/privacy.html", false},
        {L"https://site.test@evil.test/pdf/privacy.html", false},
        {L"https://evil.test/pdf/privacy.html", false},
        {L"file:///etc/passwd", false},
        {L"javascript:location='https://evil.test/'", false},
        {L"", false},
    };
    for (const auto& [address, own] : cases) EXPECT_EQ(dlg.IsOwnPage(address), own) << WideToUtf8(address);
}

TEST_F(web_window, TheEngineProxyFollowsTheSystemsButForProxiedPages)
{
    struct Case {
        const char* systemProxy;  // null: none switched on
        const wchar_t* address;
        WkeProxy expected;
    };
    // A prior proxy that an empty address must leave in place.
    const WkeProxy before{1, "before.test", 1};
    const Case cases[] = {
        {"http://proxy.test:3128", L"https://a.test/page", {1, "proxy.test", 3128}},
        {"socks5://socks.test:1080", L"https://a.test/page", {2, "socks.test", 1080}},
        {"http://proxy.test:3128", L"https://a.test/proxy?proxy_url=x", {0, "", 0}},
        {"http://proxy.test:3128", L"https://www.google.com/proxy?proxy_url=x", {1, "proxy.test", 3128}},
        {nullptr, L"https://a.test/page", {0, "", 0}},
        {"http://proxy.test:3128", L"", before},
    };
    // Every proxy variable is cleared, so the case's http_proxy is the only proxy setting in the
    // environment.
    for (const char* name : {"https_proxy", "http_proxy", "all_proxy", "HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY"})
        unsetenv(name);
    CWebBrowserDlg dlg(L"", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.address));
        if (c.systemProxy != nullptr) {
            setenv("http_proxy", c.systemProxy, 1);
        } else {
            unsetenv("http_proxy");
        }
        // Reset before each case, so the result shows only what WatchPageAddress set.
        WkeConfigureProxy(before);
        dlg.WatchPageAddress(c.address);
        const WkeProxy used = WkeProxyInUse();
        EXPECT_EQ(used.type, c.expected.type);
        EXPECT_EQ(used.host, c.expected.host);
        EXPECT_EQ(used.port, c.expected.port);
    }
    unsetenv("http_proxy");
}

TEST_F(web_window, ScriptCommandsAndZoom)
{
    LoopbackServer site;
    site.Script("/pdf/privacy.html", ScriptedReply::Text(Page("<p>Privacy</p>")));
    const std::wstring privacy = Own(site, "/pdf/privacy.html");
    Open(privacy, {privacy});
    HWND hwnd = dlg_->GetHWND();

    // 144 DPI should give a zoom of 144 / 96 = 1.5.
    dlg_->m_pm.GetDPIObj()->SetDPI(144);
    dlg_->ApplyZoom(View(L"ie"));
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(View(L"ie")->GetWebView()), 1.5);

    for (const wchar_t* ignored : {L"Unknown", L"SetWindowSize"}) {
        // An unknown command is ignored. "SetWindowSize" with "garbage" parses a width of 0 and
        // does not resize. Neither command closes the window.
        EXPECT_EQ(dlg_->OnWkeJsCall(View(L"ie"), ignored, L"garbage"), L"");
    }
    Settle(300);
    ASSERT_TRUE(::IsWindow(hwnd));
    // Any command beginning with "{" closes the window through a posted WM_CLOSE, and the call
    // still returns an empty answer.
    EXPECT_EQ(dlg_->OnWkeJsCall(View(L"ie"), L"{\"anything\": true}", L""), L"");
    EXPECT_TRUE(test::RunUntil([hwnd] { return !::IsWindow(hwnd); }, kLoadTimeoutMs));
}

TEST_F(web_window, TheFailurePageInEveryLanguage)
{
    std::wstring privacy;
    {
        LoopbackServer gone;
        privacy = Own(gone, "/pdf/privacy.html");
    }
    // Each language opens a fresh window on the refused address, checks that the failure text is
    // filled, renders it, and destroys the window before the next language.
    ForEachUiLanguageScreen("web_window_failed", [&](const std::string& path) {
        Open(privacy, {privacy});
        ASSERT_EQ(Step(), kWebStepFailed);
        EXPECT_FALSE(dlg_->m_pm.FindControl(L"txtLoadFailed")->GetText().empty());
        test::RunUntilIdle();
        EXPECT_TRUE(RenderWindowToPng(dlg_->GetHWND(), path));
        dlg_.reset();
    });
}

}  // namespace
