/*
 * WindowImplBase's method bodies. HandleMessage passes a message down a chain: the per-message On*
 * handlers, then HandleCustomMessage, then the paint manager m_pm, then CWindowWnd's default
 * handling. Each stage stops the chain by leaving its handled flag true. OnCreate binds m_pm to
 * the handle, builds the skin tree, registers the object as notifier and message filter, gives a
 * zero-size window the skin's scaled size, and then calls Init. The destructor undoes that
 * registration.
 */
#include "platform/duilib/core/window_impl_base.h"

#include "platform/duilib/core/dialog_builder.h"
#include "platform/duilib/controls/progress.h"

namespace DuiLib {

WindowImplBase::~WindowImplBase()
{
    // Undoes the registration that OnCreate made with AddNotifier and AddMessageFilter.
    m_pm.RemoveNotifier(this);
    m_pm.RemoveMessageFilter(this);
}

void WindowImplBase::Notify(TNotifyUI& msg)
{
    // Only "click" notifications are forwarded; any other type is ignored unless a subclass
    // overrides Notify.
    if (msg.sType == L"click") OnClick(msg);
}

void WindowImplBase::OnClick(TNotifyUI&) {}

CControlUI* WindowImplBase::CreateControl(const wchar_t*) { return nullptr; }

LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled)
{
    // Only a WM_KEYDOWN of Enter or Esc goes to ResponseDefaultKeyEvent, and bHandled follows its
    // result. By default Esc calls Close and returns 1, so the key is taken; Enter returns 0 and
    // goes on.
    if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        LRESULT used = ResponseDefaultKeyEvent(wParam);
        bHandled = used != 0;
        return used;
    }
    return 0;
}

void WindowImplBase::ReloadControlText(const CDuiString& name, const CDuiString& text, int kind)
{
    CControlUI* control = m_pm.FindControl(name);
    if (control == nullptr) return;
    // Any kind other than 0 and 1 does nothing here.
    if (kind == 0) control->SetText(text);
    else if (kind == 1) control->SetToolTip(text);
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam)
{
    if (wParam != VK_ESCAPE) return 0;
    Close();
    return 1;
}

void WindowImplBase::ShowWindow(const CDuiString& name, bool show)
{
    if (CControlUI* control = m_pm.FindControl(name)) control->SetVisible(show);
}

void WindowImplBase::EnableWindow(const CDuiString& name, bool enable)
{
    if (CControlUI* control = m_pm.FindControl(name)) control->SetEnabled(enable);
}

void WindowImplBase::SetDlgItemTextW(const CDuiString& name, const CDuiString& text)
{
    if (CControlUI* control = m_pm.FindControl(name)) control->SetText(text);
}

CDuiString WindowImplBase::GetDlgItemTextW(const CDuiString& name)
{
    CControlUI* control = m_pm.FindControl(name);
    return control != nullptr ? control->GetText() : CDuiString();
}

void WindowImplBase::SetControlBkImage(const CDuiString& name, const CDuiString& image)
{
    if (CControlUI* control = m_pm.FindControl(name)) control->SetBkImage(image);
}

void WindowImplBase::SetProgressValue(const CDuiString& name, int value)
{
    CControlUI* control = m_pm.FindControl(name);
    // GetInterface yields null for a control that is not a progress bar, so the value is set only
    // on progress controls.
    auto* progress = control != nullptr ? static_cast<CProgressUI*>(control->GetInterface(L"Progress")) : nullptr;
    if (progress != nullptr) progress->SetValue(value);
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // handled starts true, so a handler that leaves it alone (OnCreate, OnNcActivate) ends the
    // chain. Handlers that clear it let the message fall through.
    bool handled = true;
    LRESULT result = 0;
    switch (uMsg) {
    case WM_CREATE: result = OnCreate(uMsg, wParam, lParam, handled); break;
    case WM_CLOSE: result = OnClose(uMsg, wParam, lParam, handled); break;
    case WM_DESTROY: result = OnDestroy(uMsg, wParam, lParam, handled); break;
    case WM_SIZE: result = OnSize(uMsg, wParam, lParam, handled); break;
    case WM_TIMER: result = OnTimer(uMsg, wParam, lParam, handled); break;
    case WM_KILLFOCUS: result = OnKillFocus(uMsg, wParam, lParam, handled); break;
    case WM_SYSCOMMAND: result = OnSysCommand(uMsg, wParam, lParam, handled); break;
    case WM_NCACTIVATE: result = OnNcActivate(uMsg, wParam, lParam, handled); break;
    default: handled = false; break;
    }
    if (handled) return result;
    handled = false;
    result = HandleCustomMessage(uMsg, wParam, lParam, handled);
    if (handled) return result;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, bool&)
{
    // The paint manager is bound to this handle before the builder creates controls into it.
    m_pm.Init(m_hWnd);
    CDuiString folder = GetSkinFolder();
    // A separator is added only when one is missing, e.g. "skin" and "main.xml" give
    // "skin/main.xml". An empty folder leaves the file name as it is.
    if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') folder += L'/';
    CDialogBuilder builder;
    CControlUI* root = builder.Create(folder + GetSkinFile(), nullptr, this, &m_pm);
    // A missing skin leaves an empty window, as the program expects of the library.
    if (root != nullptr) m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);
    m_pm.AddMessageFilter(this);
    RECT rc = GetWindowRect();
    SIZE init = m_pm.GetDPIObj()->Scale(m_pm.GetInitSize());
    // Only a window created with zero width and height takes the skin's DPI-scaled initial size.
    // The tests' size="100,50" gives a 100 by 50 root.
    if (rc.right - rc.left == 0 && rc.bottom - rc.top == 0 && init.cx > 0 && init.cy > 0)
        SetWindowPos(0, 0, init.cx, init.cy, SWP_NOMOVE | SWP_NOZORDER);
    // Init runs after the tree is attached and the window sized, but before the first paint lays
    // the tree out.
    Init();
    return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, bool& bHandled)
{
    // Clearing bHandled lets WM_CLOSE reach CWindowWnd's default handling, which destroys the
    // window.
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnTimer(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

// Returns 1 with bHandled left true, so WM_NCACTIVATE never reaches m_pm or the default handling.
LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM, LPARAM, bool&) { return 1; }

}  // namespace DuiLib
