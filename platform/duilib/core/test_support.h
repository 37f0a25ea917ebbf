// Helpers of the UI library's tests: a window built from an XML string, the headless
// pump and a wait for a condition, clicks and keys delivered through the window's own
// message path, and the windows still open, described for a test that waited in vain.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/duilib/controls/control.h"
#include "platform/duilib/core/menu_wnd.h"
#include "platform/duilib/core/message_loop.h"
#include "platform/duilib/core/window.h"
#include "platform/duilib/core/window_impl_base.h"
#include "platform/text/utf.h"

namespace DuiLib {

// Readable rectangles and sizes in test failures.
inline void PrintTo(const RECT& rc, std::ostream* os)
{
    *os << "(" << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom << ")";
}
inline void PrintTo(const SIZE& sz, std::ostream* os) { *os << "{" << sz.cx << "," << sz.cy << "}"; }

}  // namespace DuiLib

namespace DuiLib::test {

// Handles everything already queued (and due timers), without waiting.
inline void PumpPending()
{
    while (PumpMessageOnce(0)) {
    }
}

// Runs the UI thread's queue until done() holds; false after the time-out.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        PumpMessageOnce(10);
    }
    return true;
}

// The windows of the UI thread, one a line: class, title, whether shown and in its modal
// loop, and the texts its shown controls show.
inline std::string DescribeOpenWindows()
{
    std::string description;
    for (CWindowWnd* window : CUiMessageLoop::Get().Windows()) {
        description += "\n  " + WideToUtf8(window->GetWindowClassName());
        if (!window->GetTitle().empty()) description += " \"" + WideToUtf8(window->GetTitle()) + "\"";
        if (window->IsWindowVisible()) description += ", shown";
        if (window->IsInModalLoop()) description += ", in its modal loop";
        auto* skinned = dynamic_cast<WindowImplBase*>(window);
        CControlUI* root = skinned != nullptr ? skinned->m_pm.GetRoot() : nullptr;
        if (root == nullptr) continue;
        root->ForEachControl([&description](CControlUI* control) {
            if (control->IsVisible() && !control->GetText().empty())
                description += " [" + WideToUtf8(control->GetText()) + "]";
        });
    }
    return description.empty() ? std::string("\n  none") : description;
}

// A window lays its controls out on its first paint.
inline bool IsLaidOut(const CControlUI* control)
{
    return control != nullptr && control->GetPos().right > control->GetPos().left;
}

// A window whose skin is the XML text itself; records every notification as "type:name".
class XmlWindow : public WindowImplBase {
public:
    explicit XmlWindow(std::wstring xml) : m_xml(std::move(xml)) {}
    const wchar_t* GetWindowClassName() const override { return L"TestWnd"; }
    CDuiString GetSkinFile() override { return m_xml; }
    void Notify(TNotifyUI& msg) override
    {
        std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName() : std::wstring();
        notifications.push_back(msg.sType + L":" + name);
        if (onNotify) onNotify(msg);
        WindowImplBase::Notify(msg);
    }
    // Creates the window visible and runs it up to "windowinit".
    HWND Open(HWND owner = nullptr, int width = 0, int height = 0)
    {
        HWND hwnd = Create(owner, L"", WS_POPUP | WS_VISIBLE, 0, 0, 0, width, height);
        PumpPending();
        return hwnd;
    }
    template <class T = CControlUI>
    T* Find(const std::wstring& name)
    {
        return dynamic_cast<T*>(m_pm.FindControl(name));
    }

    std::vector<std::wstring> notifications;
    std::function<void(TNotifyUI&)> onNotify;

private:
    std::wstring m_xml;
};

// A window of three controls: "btnMenu" opens a menu below itself as the main window's menu
// button does, "btnOther" and the combo "combo" (two items, none selected) are what else a
// window holds. It counts the menu's commands.
class PopupOwner : public XmlWindow {
public:
    PopupOwner()
        : XmlWindow(LR"(<Window size="400,300"><VerticalLayout bkcolor="#FFF5F7FA">
            <HorizontalLayout height="40"><Button name="btnMenu" width="40" text="=" bkcolor="#FF2F80ED"/>
              <Button name="btnOther" text="Other" bkcolor="#FFE4E7EB"/></HorizontalLayout>
            <Combo name="combo" height="30" bkcolor="#FFFFFFFF"><ListLabelElement text="One"/>
              <ListLabelElement text="Two"/></Combo>
            <Control/></VerticalLayout></Window>)")
    {
        onNotify = [this](TNotifyUI& msg) {
            if (msg.sType != L"click" || msg.pSender->GetName() != L"btnMenu") return;
            menu = std::make_unique<CMenuWnd>();
            const RECT rc = GetWindowRect(), button = msg.pSender->GetPos();
            menu->Init(nullptr, LR"(<Menu width="160" bkcolor="#FFFFFFFF"><MenuElement name="menuSetting"
                           text="Settings" height="30"/><MenuElement name="menuAbout" text="About" height="30"/></Menu>)",
                       POINT{rc.left + button.left, rc.top + button.bottom}, &m_pm);
        };
    }
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM, bool& handled) override
    {
        if (msg != WM_MENU_COMMAND) return 0;
        ++commands;
        CPaintManagerUI::DeletePtr(reinterpret_cast<MenuCmd*>(wParam));
        handled = true;
        return 0;
    }

    std::unique_ptr<CMenuWnd> menu;
    int commands = 0;
};

inline POINT CentreOf(const CControlUI* control)
{
    const RECT& rc = control->GetPos();
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

inline void Click(HWND hwnd, POINT pt)
{
    SendMessage(hwnd, WM_LBUTTONDOWN, 0, MakePointLParam(pt.x, pt.y));
    SendMessage(hwnd, WM_LBUTTONUP, 0, MakePointLParam(pt.x, pt.y));
}

inline void Click(HWND hwnd, const CControlUI* control) { Click(hwnd, CentreOf(control)); }

inline void TypeText(HWND hwnd, const std::wstring& text)
{
    for (wchar_t c : text) SendMessage(hwnd, WM_CHAR, static_cast<WPARAM>(c), 0);
}

inline void PressKey(HWND hwnd, WPARAM key) { SendMessage(hwnd, WM_KEYDOWN, key, 0); }

}  // namespace DuiLib::test
