/*
 * Binds the UI library's CWkeWebkitUI control to a WebKitGTK web view. GetWebView builds the view
 * on first use on one ephemeral process-wide context, injects the bridge script, and connects
 * engine signals to the static WkeSignals handlers, each of which receives the control as user
 * data and turns titles, addresses, alerts, policy decisions, load progress and bridge messages
 * into IWkeCallback calls. Load outcome is carried from load-failed to load-changed in
 * m_loadFailed, m_failure and m_failReason. Proxy and language settings go to the shared context
 * and so reach every view.
 */
#include "platform/wke/wke_webkit.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cwctype>

#include "platform/text/utf.h"

namespace DuiLib {

namespace {

constexpr const char* kBridgeHandler = "tessaly";
// Both fields are coerced with String() and an undefined argument becomes an empty text, so Bridge
// always sees two strings; postMessage returns the promise that the native reply settles.
constexpr const char* kBridgeScript =
    "window.tessalyCall = function (command, argument) {"
    "  return window.webkit.messageHandlers.tessaly.postMessage("
    "    {command: String(command), argument: argument === undefined ? '' : String(argument)});"
    "};";

// Connected to the shared context's download-started signal, so any download is cancelled as soon
// as it starts.
void RefuseDownload(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

// One context for the process, storing nothing on disk, downloads refused.
WebKitWebContext* SharedContext()
{
    // The lambda runs once, on the first call, under C++ static initialization rules; the context
    // is then reused for every view and never released.
    static WebKitWebContext* context = [] {
        WebKitWebContext* made = webkit_web_context_new_ephemeral();
        g_signal_connect(made, "download-started", G_CALLBACK(RefuseDownload), nullptr);
        return made;
    }();
    return context;
}

// A null text from the engine, such as a page with no title yet, becomes an empty string;
// Utf8ToWide is only called with non-null text.
std::wstring Text(const char* utf8) { return utf8 != nullptr ? Utf8ToWide(utf8) : std::wstring(); }

std::wstring PropertyText(JSCValue* object, const char* name)
{
    // A missing or non-string property yields an empty text; the property is a new reference, so
    // it is released on every path below.
    JSCValue* property = jsc_value_object_get_property(object, name);
    std::wstring text;
    if (property != nullptr && jsc_value_is_string(property)) {
        gchar* utf8 = jsc_value_to_string(property);
        text = Text(utf8);
        g_free(utf8);
    }
    if (property != nullptr) g_object_unref(property);
    return text;
}

// Submit and resubmit both become WKE_NAVIGATION_FORM; any other engine kind becomes
// WKE_NAVIGATION_OTHER (5).
WkeNavigationType NavigationType(WebKitNavigationType type)
{
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return WKE_NAVIGATION_LINK;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return WKE_NAVIGATION_FORM;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return WKE_NAVIGATION_BACKFORWARD;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return WKE_NAVIGATION_RELOAD;
    default: return WKE_NAVIGATION_OTHER;
    }
}

// The proxy last applied by WkeConfigureProxy; type 0 until one is set.
WkeProxy& ProxyInUse()
{
    static WkeProxy proxy;
    return proxy;
}

// Lets WkeConfigureProxy skip a setting equal to the one already applied.
bool operator==(const WkeProxy& a, const WkeProxy& b) { return a.type == b.type && a.host == b.host && a.port == b.port; }

}  // namespace

// The engine's signals, turned into the control's callback.
struct WkeSignals {
    // Each handler checks m_callback itself, since the callback may be set or cleared after the
    // signals are connected.
    static void Title(WebKitWebView* view, GParamSpec*, CWkeWebkitUI* self)
    {
        if (self->m_callback != nullptr) self->m_callback->OnWkeTitleChanged(self, Text(webkit_web_view_get_title(view)));
    }
    static void Uri(WebKitWebView* view, GParamSpec*, CWkeWebkitUI* self)
    {
        if (self->m_callback != nullptr) self->m_callback->OnWkeURLChanged(self, Text(webkit_web_view_get_uri(view)));
    }
    static gboolean Dialog(WebKitWebView*, WebKitScriptDialog* dialog, CWkeWebkitUI* self)
    {
        // Confirm, prompt and other dialogs return FALSE and are left to the engine; TRUE marks an
        // alert as handled, so the engine shows nothing.
        if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_ALERT) return FALSE;
        if (self->m_callback != nullptr) self->m_callback->OnWkeAlertBox(self, Text(webkit_script_dialog_get_message(dialog)));
        return TRUE;
    }
    static gboolean Policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                           CWkeWebkitUI* self)
    {
        // FALSE leaves the decision to the engine's default handling; TRUE after ignore refuses
        // the resource or navigation.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // Whatever the view cannot show would become a download.
            if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
                return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        std::wstring address = Text(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // Never a window of the engine's own: the callback places the page, if anywhere.
            webkit_policy_decision_ignore(decision);
            if (self->m_callback != nullptr) self->m_callback->OnWkeCreateView(self, address);
            return TRUE;
        }
        // With no callback every navigation is allowed; otherwise OnWkeNavigation decides, getting
        // for example (WKE_NAVIGATION_LINK, address) for a clicked link.
        bool allow = self->m_callback == nullptr ||
                     self->m_callback->OnWkeNavigation(
                         self, NavigationType(webkit_navigation_action_get_navigation_type(action)), address);
        if (allow) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Returning null creates no view; new-window requests have already been refused in Policy and
    // handed to OnWkeCreateView.
    static GtkWidget* Create(WebKitWebView*, WebKitNavigationAction*, CWkeWebkitUI*) { return nullptr; }
    static void LoadChanged(WebKitWebView* view, WebKitLoadEvent event, CWkeWebkitUI* self)
    {
        // A new load clears the previous failure so it cannot color this load's result.
        if (event == WEBKIT_LOAD_STARTED) {
            self->m_loadFailed = false;
            self->m_failReason.clear();
            return;
        }
        // Committed and redirected events are ignored; the engine emits FINISHED after load-failed
        // too, so the outcome stored there is reported here. For example, a cancelled load reports
        // WKE_LOADING_CANCELED with no OnWkeDocumentReady.
        if (event != WEBKIT_LOAD_FINISHED || self->m_callback == nullptr) return;
        WkeLoadingResult result = self->m_loadFailed ? self->m_failure : WKE_LOADING_SUCCEEDED;
        if (result == WKE_LOADING_SUCCEEDED) self->m_callback->OnWkeDocumentReady(self);
        self->m_callback->OnWkeLoadingFinish(self, Text(webkit_web_view_get_uri(view)), result, self->m_failReason);
    }
    static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, CWkeWebkitUI* self)
    {
        // Only records the outcome; the report waits for the FINISHED event in LoadChanged.
        self->m_loadFailed = true;
        // A load that another one or a refusal replaced did not fail.
        bool canceled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
        self->m_failure = canceled ? WKE_LOADING_CANCELED : WKE_LOADING_FAILED;
        self->m_failReason = Text(error != nullptr ? error->message : nullptr);
        return TRUE;  // no error page of the engine's: the window shows its own
    }
    static gboolean Bridge(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           CWkeWebkitUI* self)
    {
        // Both the current address and m_bridgeOrigin pass through WkeOriginOf, so case and path
        // do not matter but scheme, host and port must match; refusals reject the page's promise
        // with "refused".
        const std::wstring origin = WkeOriginOf(Text(webkit_web_view_get_uri(self->m_view)));
        if (self->m_callback == nullptr || self->m_bridgeOrigin.empty() || origin != WkeOriginOf(self->m_bridgeOrigin) ||
            !jsc_value_is_object(message)) {
            webkit_script_message_reply_return_error_message(reply, "refused");
            return TRUE;
        }
        std::wstring answer =
            self->m_callback->OnWkeJsCall(self, PropertyText(message, "command"), PropertyText(message, "argument"));
        // The answer becomes a UTF-8 string in the message's own JavaScript context; the local
        // reference is dropped once the reply holds the value.
        JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), WideToUtf8(answer).c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        return TRUE;
    }
};

bool LoadWkeApi()
{
    // Without a default display no view can be shown; otherwise the first call creates the shared
    // context.
    if (gdk_display_get_default() == nullptr) return false;
    return WEBKIT_IS_WEB_CONTEXT(SharedContext());
}

void WkeConfigureProxy(const WkeProxy& proxy)
{
    // A new setting restarts the engine's network side, cancelling the loads in flight: the
    // page watcher asks for the same setting on every address.
    static bool configured = false;
    // Any type other than 1 or 2 counts as no proxy.
    const bool none = proxy.type != 1 && proxy.type != 2;
    // The first call always applies; later ones return early when nothing changes, e.g. {1, host,
    // 8080} given twice applies once, so loads are not cancelled.
    if (configured && (none ? ProxyInUse().type == 0 : proxy == ProxyInUse())) return;
    configured = true;
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(SharedContext());
    if (none) {
        webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
        ProxyInUse() = WkeProxy{};
        return;
    }
    // The engine's host field holds 99 bytes: a longer name is not a proxy it could use.
    if (proxy.host.empty() || proxy.host.size() > 99) return;
    ProxyInUse() = proxy;
    std::string host = proxy.host.find(':') != std::string::npos ? "[" + proxy.host + "]" : proxy.host;
    std::string uri = (proxy.type == 1 ? "http://" : "socks4://") + host + ":" + std::to_string(proxy.port);
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(uri.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
}

WkeProxy WkeProxyInUse() { return ProxyInUse(); }

void WkeSetLanguage(const std::string& languageTag)
{
    // An empty tag leaves the engine's languages as they were.
    if (languageTag.empty()) return;
    // WebKitGTK takes POSIX-style names ("en_US") and turns them into the tag it sends.
    std::string name = languageTag;
    std::replace(name.begin(), name.end(), '-', '_');
    // A single preferred language in a null-terminated array: "en-US" is passed as "en_US".
    const gchar* languages[] = {name.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(SharedContext(), languages);
}

std::wstring WkeOriginOf(const std::wstring& address)
{
    // An unparsable address gives an empty origin; so does one without a host, such as a file
    // address.
    GUri* uri = g_uri_parse(WideToUtf8(address).c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) return {};
    std::wstring origin;
    const char* host = g_uri_get_host(uri);
    if (host != nullptr && *host != '\0') {
        origin = Text(g_uri_get_scheme(uri)) + L"://" + Text(host);
        if (g_uri_get_port(uri) != -1) origin += L":" + std::to_wstring(g_uri_get_port(uri));
        std::transform(origin.begin(), origin.end(), origin.begin(), [](wchar_t c) { return std::towlower(c); });
    }
    g_uri_unref(uri);
    return origin;
}

CWkeWebkitUI::~CWkeWebkitUI()
{
    if (m_view != nullptr) {
        // Every handler connected with this control as data is removed from the view and from its
        // content manager, so later signals do not reach the destroyed control.
        g_signal_handlers_disconnect_by_data(m_view, this);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(m_view), this);
    }
}

const wchar_t* CWkeWebkitUI::GetClass() const { return L"WkeWebkitUI"; }

void* CWkeWebkitUI::GetInterface(const CDuiString& name)
{
    if (name == L"WkeWebkit") return this;
    return CWndUI::GetInterface(name);
}

WebKitWebView* CWkeWebkitUI::GetWebView()
{
    // Returns the existing view, or null when LoadWkeApi fails; in that case the next call tries
    // again.
    if (m_view != nullptr || !LoadWkeApi()) return m_view;
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Injected into the top frame at document start, so window.tessalyCall exists before any page
    // script runs.
    WebKitUserScript* script = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler, nullptr);
    // The "::tessaly" detail limits this handler to messages for the bridge handler registered
    // above.
    g_signal_connect(content, "script-message-with-reply-received::tessaly", G_CALLBACK(WkeSignals::Bridge), this);
    GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedContext(), "settings",
                                                settings, "user-content-manager", content, nullptr));
    // The view keeps the settings and content manager as its properties, so the local references
    // are dropped.
    g_object_unref(settings);
    g_object_unref(content);
    m_view = WEBKIT_WEB_VIEW(widget);
    g_signal_connect(widget, "notify::title", G_CALLBACK(WkeSignals::Title), this);
    g_signal_connect(widget, "notify::uri", G_CALLBACK(WkeSignals::Uri), this);
    g_signal_connect(widget, "script-dialog", G_CALLBACK(WkeSignals::Dialog), this);
    g_signal_connect(widget, "decide-policy", G_CALLBACK(WkeSignals::Policy), this);
    g_signal_connect(widget, "create", G_CALLBACK(WkeSignals::Create), this);
    g_signal_connect(widget, "load-changed", G_CALLBACK(WkeSignals::LoadChanged), this);
    g_signal_connect(widget, "load-failed", G_CALLBACK(WkeSignals::LoadFailed), this);
    Attach(widget);
    return m_view;
}

void CWkeWebkitUI::SetWkeCallback(IWkeCallback* callback)
{
    m_callback = callback;
    // Setting a callback also creates the view, so the control needs nothing more to start
    // receiving events.
    GetWebView();
}

void CWkeWebkitUI::Navigate(const std::wstring& address)
{
    if (GetWebView() == nullptr) return;
    // Kept so Reload can ask for the address again when the first load left no history item.
    m_requested = WideToUtf8(address);
    webkit_web_view_load_uri(m_view, m_requested.c_str());
}

void CWkeWebkitUI::Back()
{
    if (m_view != nullptr) webkit_web_view_go_back(m_view);
}

void CWkeWebkitUI::Forward()
{
    if (m_view != nullptr) webkit_web_view_go_forward(m_view);
}

void CWkeWebkitUI::Reload()
{
    if (m_view == nullptr) return;
    // A first load that failed left nothing to reload: ask for its address again.
    if (webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(m_view)) == nullptr &&
        !m_requested.empty()) {
        webkit_web_view_load_uri(m_view, m_requested.c_str());
        return;
    }
    webkit_web_view_reload(m_view);
}

void CWkeWebkitUI::SetZoomFactor(double factor)
{
    // The factor is passed as WebKit's zoom level, where 1.0 is normal size; it also creates the
    // view if needed.
    if (GetWebView() != nullptr) webkit_web_view_set_zoom_level(m_view, factor);
}

// Called only from IsLoading, which checks that m_view exists first.
bool CWkeWebkitUI::IsViewLoading() const { return webkit_web_view_is_loading(m_view) != FALSE; }

// Empty when there is no view or the view has no address yet.
std::wstring CWkeWebkitUI::GetURL() { return m_view != nullptr ? Text(webkit_web_view_get_uri(m_view)) : std::wstring(); }

}  // namespace DuiLib
