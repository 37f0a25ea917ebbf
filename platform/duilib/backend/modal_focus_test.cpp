// A window under a modal box never keeps the keyboard, on a screen of the test's own under
// openbox with real input (XTest): brought forward each way a person does it (a click on
// it, a switch to it as from the taskbar, another program handing it the focus), it hands
// the keyboard to the box in front, and Enter pressed then answers that box, also when it
// reaches the window before the program heard of the focus; and so when the box in front is
// a box of a box.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/core/test_support.h"

#include "platform/testing/managed_display.h"
#include "platform/duilib/backend/x11_test_input.h"

namespace DuiLib {
namespace {

using test::XmlWindow;

constexpr RECT kOwnerAt{100, 100, 500, 400};
constexpr const wchar_t* kOwnerXml = LR"(<Window size="400,300"><VerticalLayout bkcolor="#FFF5F7FA">
    <Button name="btnOther" height="40" text="Other" bkcolor="#FFE4E7EB"/><Control/></VerticalLayout></Window>)";
constexpr const wchar_t* kBoxXml =
    LR"(<Window size="200,100"><VerticalLayout bkcolor="#FF2F80ED"><Control/></VerticalLayout></Window>)";
// The dialogs' style: shown at once, before the modal loop disables the owner.
constexpr DWORD kBoxStyle = WS_POPUP | WS_VISIBLE;

// A box that Enter answers: its modal loop ends with IDOK.
class EnterBox : public XmlWindow {
public:
    EnterBox() : XmlWindow(kBoxXml) {}
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override
    {
        if (key != VK_RETURN) return XmlWindow::ResponseDefaultKeyEvent(key);
        Close(IDOK);
        return 1;
    }
};

// A way the window under the box comes forward. Enter is pressed once the program heard of
// the focus on the window and the box took the keyboard back, or at once: then it reaches
// the window before the program hears of the focus, and is the box's all the same.
struct WayToTheWindow {
    const char* name;
    std::function<void(HWND window, POINT onWindow)> act;
    bool enterAtOnce;
};

// The window manager asked to make the window the active one, as a taskbar does.
void ActivateAsTaskbar(HWND hwnd)
{
    Display* x11 = XOpenDisplay(nullptr);
    ASSERT_NE(x11, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(test::GtkWindowOf(hwnd))));
    event.xclient.message_type = XInternAtom(x11, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager or taskbar: the user's own choice
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x11, DefaultRootWindow(x11), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XCloseDisplay(x11);
}

// Another program sets the X focus on the window.
void FocusFromAnotherProgram(HWND hwnd)
{
    Display* x11 = XOpenDisplay(nullptr);
    ASSERT_NE(x11, nullptr);
    XSetInputFocus(x11, GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(test::GtkWindowOf(hwnd)))), RevertToParent,
                   CurrentTime);
    XCloseDisplay(x11);
}

const std::vector<WayToTheWindow>& WaysToTheWindow()
{
    static const std::vector<WayToTheWindow> ways{
        {"a click on it", [](HWND, POINT onWindow) { test::RealClick(onWindow); }, false},
        {"a switch to it, as from the taskbar", [](HWND hwnd, POINT) { ActivateAsTaskbar(hwnd); }, false},
        {"the focus set on it by another program", [](HWND hwnd, POINT) { FocusFromAnotherProgram(hwnd); }, false},
        {"the focus set on it by another program, Enter at once",
         [](HWND hwnd, POINT) { FocusFromAnotherProgram(hwnd); }, true},
    };
    return ways;
}

class ModalFocusUnderOpenbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string& failure = ManagedDisplay::Start(); !failure.empty()) GTEST_SKIP() << failure;
        if (!InitDisplayBackend()) return test::FailOrSkipWithoutDisplay();
    }

private:
    const test::ModalLoopDeadline m_modalLoopDeadline;
};

// The box in front, once it has the keyboard: the window under it comes forward the way
// given, then Enter is pressed. What went wrong is noted, and a box left open is closed.
void ComeForwardThenEnter(const WayToTheWindow& way, XmlWindow& window, EnterBox& front, int& focusIns,
                          std::vector<std::string>& faults)
{
    const HWND box = front.GetHWND();
    PostToUiThread([&way, &window, &focusIns, &faults, box] {
        auto boxHasTheKeyboard = [box] { return gtk_window_is_active(test::GtkWindowOf(box)); };
        if (!test::RunUntil(boxHasTheKeyboard, 20000)) {
            faults.push_back("the box never had the keyboard");
            DestroyWindow(box);
            return;
        }
        const int before = focusIns;
        way.act(window, test::ScreenCentreOf(window, window.Find(L"btnOther")));
        if (!way.enterAtOnce) {
            // The window manager handed the window the focus, and the box took it back.
            if (!test::RunUntil([&] { return focusIns > before; }, 10000)) faults.push_back("the window got no focus");
            if (!test::RunUntil(boxHasTheKeyboard, 10000)) faults.push_back("the window kept the keyboard");
        }
        test::RealKey(XK_Return);
        if (!test::RunUntil([box] { return !IsWindow(box); }, 10000)) {
            faults.push_back("Enter did not answer the box");
            DestroyWindow(box);
        }
    });
}

TEST_F(ModalFocusUnderOpenbox, TheWindowUnderABoxHandsTheKeyboardToItsBoxEachWayItComesForward)
{
    XmlWindow window(kOwnerXml);
    window.Create(nullptr, L"Window", WS_POPUP, 0, kOwnerAt);
    window.ShowWindow(true);
    int focusIns = 0;
    auto count = +[](GtkWidget*, GdkEvent*, gpointer counter) {
        ++*static_cast<int*>(counter);
        return FALSE;
    };
    g_signal_connect(test::GtkWindowOf(window), "focus-in-event", G_CALLBACK(count), &focusIns);
    for (const bool boxOfABox : {false, true}) {
        for (const WayToTheWindow& way : WaysToTheWindow()) {
            SCOPED_TRACE(std::string(way.name) + (boxOfABox ? ", a box of a box in front" : ", its box in front"));
            ASSERT_TRUE(test::PutWindowBack(window, kOwnerAt));
            std::vector<std::string> faults;
            EnterBox box;
            box.Create(window, L"Box", kBoxStyle, 0);
            box.CenterWindow();
            EnterBox inner;
            if (boxOfABox) {
                box.onNotify = [&](TNotifyUI& msg) {
                    if (msg.sType != L"windowinit") return;
                    inner.Create(box, L"Inner box", kBoxStyle, 0);
                    inner.CenterWindow();
                    ComeForwardThenEnter(way, window, inner, focusIns, faults);
                    EXPECT_EQ(inner.ShowModal(), static_cast<UINT>(IDOK));
                    box.Close(IDOK);
                };
            } else {
                ComeForwardThenEnter(way, window, box, focusIns, faults);
            }
            EXPECT_EQ(box.ShowModal(), static_cast<UINT>(IDOK));
            EXPECT_EQ(faults, std::vector<std::string>{});
            EXPECT_TRUE(window.IsWindowEnabled());
        }
    }
    window.DestroyWindow();
}

}  // namespace
}  // namespace DuiLib
