// WindowImplBase: a window whose content is a skin file. On WM_CREATE it builds
// GetSkinFolder() + GetSkinFile() from the skin package with itself as the builder
// callback, attaches the tree, listens to its notifications and calls Init(); the window's
// first paint lays the tree out and sends "windowinit". Enter and Esc go to
// ResponseDefaultKeyEvent first (Esc closes by default).
#pragma once

#include "platform/duilib/controls/control.h"
#include "platform/duilib/core/paint_manager.h"
#include "platform/duilib/core/window.h"

namespace DuiLib {

class WindowImplBase : public CWindowWnd,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback,
                       public IReloadControlText {
public:
    WindowImplBase() = default;
    ~WindowImplBase() override;

    UINT GetClassStyle() const override { return 0; }
    virtual CDuiString GetSkinFolder() { return CDuiString(); }
    virtual CDuiString GetSkinFile() = 0;
    virtual UINT GetResourceType() const { return 0; }
    virtual void Init() {}

    void Notify(TNotifyUI& msg) override;
    virtual void OnClick(TNotifyUI& msg);
    CControlUI* CreateControl(const wchar_t* pstrClass) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    // Kind 0 re-texts the control, kind 1 its tooltip; other kinds are the program's.
    void ReloadControlText(const CDuiString& name, const CDuiString& text, int kind) override;
    // Enter and Esc: non-zero when the key was used. Esc closes the window.
    virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);

    // The drop shadow around the window (its look comes from the skin).
    void EnableShadow(bool enable) { m_pm.GetShadow().Enable(enable); }
    bool IsShadowEnabled() const { return m_pm.GetShadow().IsEnabled(); }

    // By-name helpers: each does nothing when the control is missing.
    void ShowWindow(const CDuiString& name, bool show);
    void EnableWindow(const CDuiString& name, bool enable);
    // A literal name would otherwise turn into the window's own bool overloads.
    void ShowWindow(const wchar_t* name, bool show) { ShowWindow(CDuiString(name), show); }
    void EnableWindow(const wchar_t* name, bool enable) { EnableWindow(CDuiString(name), enable); }
    void SetDlgItemTextW(const CDuiString& name, const CDuiString& text);
    CDuiString GetDlgItemTextW(const CDuiString& name);
    void SetControlBkImage(const CDuiString& name, const CDuiString& image);
    void SetProgressValue(const CDuiString& name, int value);
    using CWindowWnd::EnableWindow;
    using CWindowWnd::ShowWindow;

    CPaintManagerUI m_pm;

protected:
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnNcActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
};

}  // namespace DuiLib
