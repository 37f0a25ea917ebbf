// Window objects: the order of creation steps, modal loops and their results, final
// messages, window timers, keys, and handles of destroyed windows.
#include <gtest/gtest.h>

#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/controls/progress.h"
#include "platform/duilib/core/message_loop.h"
#include "platform/duilib/core/test_support.h"

namespace DuiLib {
namespace {

using test::XmlWindow;
constexpr const wchar_t* kXml = LR"(<Window size="100,50"><VerticalLayout name="root"><Button name="btnYes"/>
                                    </VerticalLayout></Window>)";
constexpr UINT WM_TEST_PAYLOAD = WM_USER + 20;

// Records the order of its creation steps and every custom message it handles.
class TracingWindow : public XmlWindow {
public:
    TracingWindow() : XmlWindow(kXml) {}
    LRESULT OnCreate(UINT msg, WPARAM w, LPARAM l, bool& handled) override
    {
        steps.push_back(L"OnCreate");
        return XmlWindow::OnCreate(msg, w, l, handled);
    }
    void Init() override
    {
        steps.push_back(L"Init");
        rootAtInit = m_pm.GetRoot()->GetPos();
    }
    void Notify(TNotifyUI& msg) override
    {
        if (msg.sType == L"windowinit") {
            steps.push_back(L"windowinit");
            rootAtWindowInit = m_pm.GetRoot()->GetPos();
        }
        XmlWindow::Notify(msg);
    }
    LRESULT HandleCustomMessage(UINT msg, WPARAM w, LPARAM, bool& handled) override
    {
        if (msg == WM_TIMER || msg >= WM_USER) {
            custom.emplace_back(msg, w);
            handled = true;
        }
        return 42;
    }
    void OnFinalMessage(HWND) override { steps.push_back(L"OnFinalMessage"); }

    std::vector<std::wstring> steps;
    std::vector<std::pair<UINT, WPARAM>> custom;
    RECT rootAtInit;
    RECT rootAtWindowInit;
};

TEST(WindowLifecycle, CreateInitFirstLayoutWindowinitThenDestroy)
{
    TracingWindow w;
    HWND hwnd = w.Create(nullptr, L"", WS_POPUP, 0);
    ASSERT_NE(hwnd, nullptr);
    // Not shown yet: no paint, so no layout and no "windowinit".
    test::PumpPending();
    EXPECT_EQ(w.steps, (std::vector<std::wstring>{L"OnCreate", L"Init"}));
    w.ShowWindow(true);
    test::PumpPending();
    EXPECT_EQ(w.steps, (std::vector<std::wstring>{L"OnCreate", L"Init", L"windowinit"}));
    EXPECT_EQ(w.rootAtInit, (RECT{}));
    EXPECT_EQ(w.rootAtWindowInit, (RECT{0, 0, 100, 50}));
    // "windowinit" comes once, whatever is painted later.
    w.m_pm.NeedUpdate();
    test::PumpPending();
    EXPECT_EQ(std::count(w.steps.begin(), w.steps.end(), L"windowinit"), 1);

    EXPECT_TRUE(IsWindow(hwnd));
    w.Close();
    test::PumpPending();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(w.steps.back(), L"OnFinalMessage");
}

TEST(WindowHandles, MessagesToADestroyedWindowAreDroppedAndPayloadsFreedOnce)
{
    TracingWindow w;
    HWND hwnd = w.Create(nullptr, L"", WS_POPUP, 0);
    EXPECT_EQ(SendMessage(hwnd, WM_USER + 1, 5, 0), 42);
    // Queued before the window dies: never delivered.
    EXPECT_TRUE(PostMessage(hwnd, WM_USER + 2, 0, 0));
    w.DestroyWindow();
    test::PumpPending();
    EXPECT_EQ(w.custom, (std::vector<std::pair<UINT, WPARAM>>{{WM_USER + 1, 5}}));

    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, WM_USER + 3, 0, 0));
    EXPECT_EQ(SendMessage(hwnd, WM_USER + 3, 0, 0), 0);
    // The payload of a failed post is freed by PostPayload (a leak or double free shows
    // under ASan).
    EXPECT_FALSE(PostPayload(hwnd, WM_TEST_PAYLOAD, std::make_unique<std::wstring>(L"dropped")));

    // A new window never gets the old handle.
    TracingWindow next;
    HWND other = next.Create(nullptr, L"", WS_POPUP, 0);
    EXPECT_NE(other, hwnd);
    EXPECT_FALSE(IsWindow(hwnd));
    next.DestroyWindow();
}

TEST(WindowHandles, PayloadPostedToALiveWindowBelongsToTheReceiver)
{
    class Receiver : public XmlWindow {
    public:
        Receiver() : XmlWindow(kXml) {}
        LRESULT HandleCustomMessage(UINT msg, WPARAM w, LPARAM, bool& handled) override
        {
            if (msg == WM_TEST_PAYLOAD) received = *TakePayload<std::wstring>(w), handled = true;
            return 0;
        }
        std::wstring received;
    } w;
    HWND hwnd = w.Create(nullptr, L"", WS_POPUP, 0);
    EXPECT_TRUE(PostPayload(hwnd, WM_TEST_PAYLOAD, std::make_unique<std::wstring>(L"taken")));
    test::PumpPending();
    EXPECT_EQ(w.received, L"taken");
    w.DestroyWindow();
}

TEST(ModalLoops, NestedModalsReturnTheirCloseValuesAndDisableTheirOwners)
{
    XmlWindow outer(kXml);
    outer.Create(nullptr, L"", WS_POPUP, 0);
    UINT innerResult = 0;
    bool ownerDisabledWhileInner = false;
    outer.onNotify = [&](TNotifyUI& msg) {
        if (msg.sType != L"windowinit") return;
        XmlWindow inner(kXml);
        inner.Create(outer, L"", WS_POPUP, 0);
        inner.CenterWindow();
        inner.onNotify = [&](TNotifyUI& m) {
            if (m.sType != L"windowinit") return;
            ownerDisabledWhileInner = !outer.IsWindowEnabled();
            test::Click(inner, inner.Find(L"btnYes"));
            inner.Close(7);
        };
        innerResult = inner.ShowModal();
        EXPECT_TRUE(outer.IsWindowEnabled());
        EXPECT_EQ(inner.notifications.back(), L"click:btnYes");
        outer.Close(3);
    };
    EXPECT_EQ(outer.ShowModal(), 3u);
    EXPECT_EQ(innerResult, 7u);
    EXPECT_TRUE(ownerDisabledWhileInner);
}

// Two boxes of one owner, the second opened while the first is up: the owner takes no
// input until the last of them has gone.
TEST(ModalLoops, TheOwnerStaysDisabledWhileABoxOfItIsStillOpen)
{
    XmlWindow owner(kXml);
    owner.Open();
    XmlWindow first(kXml);
    first.Create(owner, L"", WS_POPUP, 0);
    bool ownerEnabledAfterSecond = true;
    first.onNotify = [&](TNotifyUI& msg) {
        if (msg.sType != L"windowinit") return;
        XmlWindow second(kXml);
        second.Create(owner, L"", WS_POPUP, 0);
        second.onNotify = [&second](TNotifyUI& m) {
            if (m.sType == L"windowinit") second.Close(1);
        };
        second.ShowModal();
        ownerEnabledAfterSecond = owner.IsWindowEnabled();
        first.Close(2);
    };
    EXPECT_EQ(first.ShowModal(), 2u);
    EXPECT_FALSE(ownerEnabledAfterSecond) << "the first box was still open";
    EXPECT_TRUE(owner.IsWindowEnabled());
    owner.DestroyWindow();
}

// The keyboard of a window under boxes goes to the latest box open over it, through a box
// of a box; a window that no box is over, and the box in front itself, keep their own.
TEST(ModalLoops, AWindowUnderBoxesHandsTheKeyboardToTheLatestOpenOne)
{
    XmlWindow owner(kXml);
    owner.Open();
    XmlWindow unrelated(kXml);
    unrelated.Open();
    XmlWindow first(kXml);
    first.Create(owner, L"", WS_POPUP, 0);
    XmlWindow second(kXml);
    // Which window each one hands the keyboard to, while the boxes open and close.
    auto seen = [&] {
        std::vector<const CWindowWnd*> handed;
        for (const CWindowWnd* window : {&owner, &unrelated, &first, &second})
            handed.push_back(window->GetEnabledModalWindow());
        return handed;
    };
    std::vector<std::vector<const CWindowWnd*>> steps;
    first.onNotify = [&](TNotifyUI& msg) {
        if (msg.sType != L"windowinit") return;
        steps.push_back(seen());
        second.Create(first, L"", WS_POPUP, 0);
        second.onNotify = [&](TNotifyUI& m) {
            if (m.sType != L"windowinit") return;
            steps.push_back(seen());
            second.Close();
        };
        second.ShowModal();
        steps.push_back(seen());
        first.Close();
    };
    first.ShowModal();
    steps.push_back(seen());
    using Handed = std::vector<const CWindowWnd*>;
    EXPECT_EQ(steps, (std::vector<Handed>{{&first, nullptr, nullptr, nullptr},
                                          {&second, nullptr, &second, nullptr},
                                          {&first, nullptr, nullptr, nullptr},
                                          {nullptr, nullptr, nullptr, nullptr}}));
    owner.DestroyWindow();
    unrelated.DestroyWindow();
}

// A modal loop past the limit set for it is told with its window, which is closed, and the
// loop ends; one answered in time is not told.
TEST(ModalLoops, ALoopPastItsLimitIsToldAndItsWindowClosed)
{
    CUiMessageLoop& loop = CUiMessageLoop::Get();
    std::vector<HWND> overdue;
    auto tell = [&overdue](HWND hwnd) { overdue.push_back(hwnd); };
    loop.SetModalLoopLimit(std::chrono::seconds(20), tell);
    XmlWindow answered(kXml);
    answered.Create(nullptr, L"", WS_POPUP, 0);
    answered.onNotify = [&answered](TNotifyUI& msg) {
        if (msg.sType == L"windowinit") answered.Close(4);
    };
    EXPECT_EQ(answered.ShowModal(), 4u);
    loop.SetModalLoopLimit(std::chrono::milliseconds(50), tell);
    XmlWindow unanswered(kXml);
    const HWND hwnd = unanswered.Create(nullptr, L"", WS_POPUP, 0);
    unanswered.ShowModal();
    loop.SetModalLoopLimit({}, {});
    EXPECT_EQ(overdue, std::vector<HWND>{hwnd});
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST(ModalLoops, ASelfDeletingDialogEndsItsLoopSafely)
{
    static int finals = 0;
    class SelfDeleting : public XmlWindow {
    public:
        SelfDeleting() : XmlWindow(kXml) {}
        void OnFinalMessage(HWND) override
        {
            ++finals;
            delete this;
        }
    };
    auto* dialog = new SelfDeleting();
    dialog->Create(nullptr, L"", WS_POPUP, 0);
    dialog->onNotify = [dialog](TNotifyUI& msg) {
        if (msg.sType == L"windowinit") dialog->Close(9);
    };
    EXPECT_EQ(dialog->ShowModal(), 9u);
    EXPECT_EQ(finals, 1);
}

TEST(ModalLoops, QuitEndsNestedLoopsAndTheMainLoop)
{
    XmlWindow dialog(kXml);
    dialog.Create(nullptr, L"", WS_POPUP, 0);
    dialog.onNotify = [](TNotifyUI& msg) {
        if (msg.sType == L"windowinit") PostQuitMessage(5);
    };
    dialog.ShowModal();
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 5);
    dialog.DestroyWindow();
}

// Runs a dialog of the owner that closes itself once shown.
void RunSelfClosingModal(HWND owner)
{
    XmlWindow dialog(kXml);
    dialog.Create(owner, L"", WS_POPUP, 0);
    dialog.onNotify = [&dialog](TNotifyUI& msg) {
        if (msg.sType == L"windowinit") dialog.Close();
    };
    dialog.ShowModal();
}

// The mouse's release and its moves while a modal dialog is up go to the dialog: afterwards
// no control of the owner is left pushed, hot or dragging, however the dialog came up.
TEST(ModalLoops, TheOwnersControlsLetGoOfTheMouseWhenTheDialogEnds)
{
    XmlWindow w(LR"(<Window size="300,40"><HorizontalLayout>
                      <Button name="btnOpen" width="60"/>
                      <List name="listRows" width="80"><ListLabelElement name="rowOpen" height="40"/></List>
                      <Slider name="sliderVol" width="100" min="0" max="100" value="0"/>
                    </HorizontalLayout></Window>)");
    w.Open();
    w.onNotify = [&w](TNotifyUI& msg) {
        if (msg.sType == L"click" || msg.sType == L"itemclick") RunSelfClosingModal(w);
    };
    auto* button = w.Find<CButtonUI>(L"btnOpen");
    auto* row = w.Find<CListLabelElementUI>(L"rowOpen");
    auto* slider = w.Find<CSliderUI>(L"sliderVol");
    const auto mouse = [&w](UINT msg, POINT pt) { SendMessage(w, msg, 0, MakePointLParam(pt.x, pt.y)); };

    // Clicked: the dialog comes up at the release.
    mouse(WM_MOUSEMOVE, test::CentreOf(button));
    ASSERT_TRUE(button->IsHot());
    test::Click(w, button);
    EXPECT_FALSE(button->IsHot());
    EXPECT_FALSE(button->IsPushed());

    // Held down when a dialog comes up (a worker's question).
    mouse(WM_MOUSEMOVE, test::CentreOf(button));
    mouse(WM_LBUTTONDOWN, test::CentreOf(button));
    ASSERT_TRUE(button->IsPushed());
    RunSelfClosingModal(w);
    EXPECT_FALSE(button->IsPushed());
    EXPECT_FALSE(button->IsHot());

    // A row whose press opens the dialog.
    mouse(WM_MOUSEMOVE, test::CentreOf(row));
    ASSERT_TRUE(row->IsHot());
    mouse(WM_LBUTTONDOWN, test::CentreOf(row));
    EXPECT_FALSE(row->IsHot());

    // A slider dragged when a dialog comes up: the drag ends where it was, and is told.
    w.notifications.clear();
    const RECT& bar = slider->GetPos();
    mouse(WM_LBUTTONDOWN, POINT{bar.left + 40, 20});
    RunSelfClosingModal(w);
    EXPECT_EQ(w.notifications, (std::vector<std::wstring>{L"valuechanged:sliderVol"}));
    mouse(WM_MOUSEMOVE, POINT{bar.left + 90, 20});
    EXPECT_EQ(slider->GetValue(), 40);
    w.DestroyWindow();
}

TEST(Keys, EscapeClosesUnlessTheWindowKeepsIt)
{
    XmlWindow plain(kXml);
    HWND hwnd = plain.Open();
    test::PressKey(hwnd, VK_ESCAPE);
    test::PumpPending();
    EXPECT_FALSE(IsWindow(hwnd));

    class KeepsEscape : public XmlWindow {
    public:
        KeepsEscape() : XmlWindow(kXml) {}
        LRESULT ResponseDefaultKeyEvent(WPARAM key) override { return key == VK_ESCAPE ? 1 : 0; }
    } keeper;
    hwnd = keeper.Open();
    test::PressKey(hwnd, VK_ESCAPE);
    test::PumpPending();
    EXPECT_TRUE(IsWindow(hwnd));
    keeper.DestroyWindow();
}

TEST(WindowTimers, TickUntilKilledAndDieWithTheWindow)
{
    TracingWindow w;
    HWND hwnd = w.Create(nullptr, L"", WS_POPUP, 0);
    ASSERT_TRUE(SetTimer(hwnd, 355, 5));
    while (w.custom.size() < 2) PumpMessageOnce(1000);
    EXPECT_EQ(w.custom[0], (std::pair<UINT, WPARAM>{WM_TIMER, 355}));
    KillTimer(hwnd, 355);
    w.custom.clear();
    EXPECT_FALSE(PumpMessageOnce(30));
    EXPECT_TRUE(w.custom.empty());

    SetTimer(hwnd, 356, 5);
    w.DestroyWindow();
    EXPECT_FALSE(PumpMessageOnce(30));
    EXPECT_FALSE(SetTimer(hwnd, 357, 5));
}

TEST(WindowByName, LiteralNamesReachTheControlNotTheWindow)
{
    test::XmlWindow w(kXml);
    ASSERT_NE(w.Create(nullptr, L"", WS_POPUP, 0), nullptr);
    CControlUI* button = w.m_pm.FindControl(L"btnYes");
    ASSERT_NE(button, nullptr);
    w.ShowWindow(L"btnYes", false);
    w.EnableWindow(L"btnYes", false);
    EXPECT_FALSE(button->IsVisible());
    EXPECT_FALSE(button->IsEnabled());
    w.Close();
    test::PumpPending();
}

}  // namespace
}  // namespace DuiLib
