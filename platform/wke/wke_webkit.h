// CWkeWebkitUI: a web control of the UI library on a WebKitGTK view, hosted in its window's
// overlay like every native child. The engine's events reach an IWkeCallback on the UI
// thread; pages reach it through a script bridge.
//
// Page side of the bridge: an injected script defines
//     window.tessalyCall(command, argument)
// which posts {command, argument} (both texts) to the message handler "tessaly"
// (window.webkit.messageHandlers.tessaly) and returns a promise of the callback's answer.
// Only pages of the origin given to SetBridgeOrigin are answered: messages from any other
// page are dropped before the callback sees them.
#pragma once

#include <string>

#include "platform/duilib/backend/wnd_ui.h"

typedef struct _WebKitWebView WebKitWebView;

namespace DuiLib {

class CWkeWebkitUI;

// Outcome of a finished load.
enum WkeLoadingResult { WKE_LOADING_SUCCEEDED = 0, WKE_LOADING_FAILED = 1, WKE_LOADING_CANCELED = 2 };
// Why the engine asks about a navigation.
enum WkeNavigationType { WKE_NAVIGATION_LINK = 0, WKE_NAVIGATION_FORM = 1, WKE_NAVIGATION_BACKFORWARD = 2,
                         WKE_NAVIGATION_RELOAD = 3, WKE_NAVIGATION_OTHER = 5 };

class IWkeCallback {
public:
    virtual ~IWkeCallback() = default;
    virtual void OnWkeTitleChanged(CWkeWebkitUI*, const std::wstring&) {}
    virtual void OnWkeURLChanged(CWkeWebkitUI*, const std::wstring&) {}
    virtual void OnWkeAlertBox(CWkeWebkitUI*, const std::wstring&) {}
    // False refuses the navigation.
    virtual bool OnWkeNavigation(CWkeWebkitUI*, WkeNavigationType, const std::wstring&) { return true; }
    // A page asked for a new window on the address; the engine never opens one itself.
    virtual void OnWkeCreateView(CWkeWebkitUI*, const std::wstring&) {}
    virtual void OnWkeDocumentReady(CWkeWebkitUI*) {}
    virtual void OnWkeLoadingFinish(CWkeWebkitUI*, const std::wstring&, WkeLoadingResult, const std::wstring&) {}
    // A bridge call of the allowed origin; the answer goes back to the page.
    virtual std::wstring OnWkeJsCall(CWkeWebkitUI*, const std::wstring&, const std::wstring&) { return {}; }
};

// The engine's proxy: type 0 none, 1 HTTP, 2 SOCKS4 (host at most 99 bytes).
struct WkeProxy {
    int type = 0;
    std::string host;
    int port = 0;
};

// True when a view can be made (a display and the engine's process context); the views of
// the process share one context without storage of its own.
bool LoadWkeApi();
// Process-wide, as the engine's settings are: the proxy of every view, and the languages
// pages are asked for (a tag such as "en-US").
void WkeConfigureProxy(const WkeProxy& proxy);
// The proxy last configured (type 0 before any).
WkeProxy WkeProxyInUse();
void WkeSetLanguage(const std::string& languageTag);

class CWkeWebkitUI : public CWndUI {
public:
    CWkeWebkitUI() = default;
    ~CWkeWebkitUI() override;

    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;

    void SetWkeCallback(IWkeCallback* callback);
    // "scheme://host[:port]" whose pages may use the bridge; empty answers none.
    void SetBridgeOrigin(const std::wstring& origin) { m_bridgeOrigin = origin; }
    void Navigate(const std::wstring& address);
    void Back();
    void Forward();
    void Reload();
    void SetZoomFactor(double factor);
    // The view, made on first use (null when none can be made).
    WebKitWebView* GetWebView();
    bool IsLoading() { return m_view != nullptr && IsViewLoading(); }
    // The address shown, empty before the first load.
    std::wstring GetURL();

private:
    friend struct WkeSignals;
    bool IsViewLoading() const;
    IWkeCallback* m_callback = nullptr;
    std::wstring m_bridgeOrigin;
    bool m_loadFailed = false;
    WkeLoadingResult m_failure = WKE_LOADING_FAILED;
    std::wstring m_failReason;
    WebKitWebView* m_view = nullptr;
    std::string m_requested;  // the address last given to Navigate
};

// "scheme://host[:port]" of an address, lower case; empty when it has no host.
std::wstring WkeOriginOf(const std::wstring& address);

}  // namespace DuiLib
