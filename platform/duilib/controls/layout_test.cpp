// Layout of trees built from XML: rectangles for linear, float, tab and list layouts, DPI
// factors, hidden controls and measured labels.
#include <gtest/gtest.h>

#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/core/test_support.h"

namespace DuiLib {
namespace {

using test::XmlWindow;

// One layout case: a test name, the window XML, and the rectangle each named control must get, in
// window pixels at 100%.
struct RectCase {
    const char* name;
    const wchar_t* xml;
    std::vector<std::pair<const wchar_t*, RECT>> expected;
};

class LayoutTest : public ::testing::TestWithParam<RectCase> {};

// Opens the window, then checks every expected rectangle. On a mismatch the message carries the
// case, the control and a dump of the tree.
TEST_P(LayoutTest, ControlsGetTheirRectangles)
{
    XmlWindow w(GetParam().xml);
    ASSERT_NE(w.Open(), nullptr);
    for (const auto& [name, rc] : GetParam().expected) {
        CControlUI* c = w.Find(name);
        // A missing name fails the case before its rectangle is read.
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->GetPos(), rc) << GetParam().name << " / " << std::wstring(name) << "\n" << w.m_pm.DumpTree();
    }
    w.DestroyWindow();
}

// In the first case the inset leaves 180 by 90. The hidden control takes no space or padding, so
// two gaps of 4 and c's 13 (2 + 10 + 1) leave b 90 - 20 - 13 - 8 = 49, from 29 to 78. c starts at
// 82 + 2 = 84, with x at 10 + 3. In the second case b and c share 200, but b stops at 50, so c
// takes 150. In the auto-width case the tab is its widest child (60) plus insets 2 and 3, since
// narrow needs only 35.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutTest,
    ::testing::Values(
        RectCase{"vertical_fixed_stretch_inset_padding",
                 LR"(<Window size="200,100"><VerticalLayout name="root" inset="10,5,10,5" childpadding="4">
                       <Control name="a" height="20"/><Control name="b"/>
                       <Control name="hidden" height="30" visible="false"/>
                       <Control name="c" height="10" width="50" padding="3,2,0,1"/>
                     </VerticalLayout></Window>)",
                 {{L"root", {0, 0, 200, 100}},
                  {L"a", {10, 5, 190, 25}},
                  {L"b", {10, 29, 190, 78}},
                  {L"hidden", {0, 0, 0, 0}},
                  {L"c", {13, 84, 63, 94}}}},
        RectCase{"horizontal_max_width_gives_the_rest_away",
                 LR"(<Window size="300,50"><HorizontalLayout>
                       <Control name="a" width="100"/><Control name="b" maxwidth="50"/><Control name="c"/>
                     </HorizontalLayout></Window>)",
                 {{L"a", {0, 0, 100, 50}}, {L"b", {100, 0, 150, 50}}, {L"c", {150, 0, 300, 50}}}},
        RectCase{"vertical_auto_width_is_its_widest_child_and_inset",
                 LR"(<Window size="200,50"><HorizontalLayout childpadding="4">
                       <VerticalLayout name="tab" autocalcwidth="true" inset="2,0,3,0">
                         <Control name="wide" width="60" height="20"/><Control name="bar" height="3"/>
                         <Control name="narrow" width="30" height="10" padding="0,0,5,0"/></VerticalLayout>
                       <Control name="rest"/>
                     </HorizontalLayout></Window>)",
                 {{L"tab", {0, 0, 65, 50}}, {L"wide", {2, 0, 62, 20}}, {L"bar", {2, 20, 62, 23}},
                  {L"rest", {69, 0, 200, 50}}}},
        RectCase{"auto_widths_hold_children_within_their_min_and_max_widths",
                 LR"(<Window size="200,50"><HorizontalLayout childpadding="4">
                       <VerticalLayout name="tab" autocalcwidth="true">
                         <Control name="long" width="80" maxwidth="50" height="20"/><Control name="bar" height="3"/>
                       </VerticalLayout>
                       <HorizontalLayout name="pair" autocalcwidth="true">
                         <Control name="short" width="10" minwidth="30"/><Control name="capped" width="40" maxwidth="20"/>
                       </HorizontalLayout>
                       <Control name="rest"/>
                     </HorizontalLayout></Window>)",
                 {{L"tab", {0, 0, 50, 50}}, {L"long", {0, 0, 50, 20}}, {L"bar", {0, 20, 50, 23}},
                  {L"pair", {54, 0, 104, 50}}, {L"short", {54, 0, 84, 50}}, {L"capped", {84, 0, 104, 50}},
                  {L"rest", {108, 0, 200, 50}}}},
        RectCase{"horizontal_min_width_takes_from_the_others",
                 LR"(<Window size="100,20"><HorizontalLayout>
                       <Control name="a" minwidth="70"/><Control name="b"/>
                     </HorizontalLayout></Window>)",
                 {{L"a", {0, 0, 70, 20}}, {L"b", {70, 0, 100, 20}}}},
        RectCase{"fixed_cross_size_and_min_height",
                 LR"(<Window size="100,100"><VerticalLayout>
                       <Control name="a" width="40" height="5" minheight="12"/><Control name="b"/>
                     </VerticalLayout></Window>)",
                 {{L"a", {0, 0, 40, 12}}, {L"b", {0, 12, 100, 100}}}},
        RectCase{"float_is_relative_to_its_container",
                 LR"(<Window size="200,100"><VerticalLayout><Control name="top" height="30"/>
                       <Container name="box" inset="7,7,7,7">
                         <Control name="f" float="true" pos="5,5,25,15"/><Control name="fill"/>
                       </Container></VerticalLayout></Window>)",
                 {{L"box", {0, 30, 200, 100}}, {L"f", {5, 35, 25, 45}}, {L"fill", {7, 37, 193, 93}}}},
        RectCase{"tab_pages_fill_the_tab_and_only_one_is_shown",
                 LR"(<Window size="120,60"><TabLayout name="tab" selectedid="1" inset="2,2,2,2">
                       <Control name="p0"/><Control name="p1"/></TabLayout></Window>)",
                 {{L"p0", {0, 0, 0, 0}}, {L"p1", {2, 2, 118, 58}}}},
        RectCase{"list_rows_span_the_list_below_its_header",
                 LR"(<Window size="200,100"><List name="list">
                       <ListHeader><ListHeaderItem name="h" text="A" width="100" height="24"/></ListHeader>
                       <ListContainerElement name="r0" height="40" width="50"/>
                       <ListLabelElement name="r1" height="40"/></List></Window>)",
                 {{L"h", {0, 0, 100, 24}}, {L"r0", {0, 24, 200, 64}}, {L"r1", {0, 64, 200, 104}}}}),
    [](const ::testing::TestParamInfo<RectCase>& param) { return std::string(param.param.name); });

struct DpiCase {
    int scale;
    SIZE window;
    RECT a;
    RECT b;
};

// Each case sets a global DPI. TearDown restores 100 so that later tests lay out at 96 dpi even
// when one fails.
class DpiLayoutTest : public ::testing::TestWithParam<DpiCase> {
protected:
    void TearDown() override { CPaintManagerUI::SetAllDPI(100); }
};

TEST_P(DpiLayoutTest, SkinValuesScaleWithTheWindow)
{
    const DpiCase& c = GetParam();
    // Set before the window opens so that it is created at that scale.
    CPaintManagerUI::SetAllDPI(c.scale);
    XmlWindow w(LR"(<Window size="200,100"><VerticalLayout inset="10,10,10,10" childpadding="4">
                      <Control name="a" height="20"/><Control name="b"/></VerticalLayout></Window>)");
    w.Open();
    RECT client = w.GetClientRect();
    // The 200 by 100 skin size scales with the window.
    EXPECT_EQ((SIZE{client.right, client.bottom}), c.window);
    EXPECT_EQ(w.Find(L"a")->GetPos(), c.a);
    EXPECT_EQ(w.Find(L"b")->GetPos(), c.b);
    // The DPI follows scale * 96 / 100, so it is 120 at 125%.
    EXPECT_EQ(w.m_pm.GetDPIObj()->GetDPI(), c.scale * 96 / 100);
    w.DestroyWindow();
}

// At 125%, inset 10 becomes 13 and a's 20 becomes 25 (13 to 38). The gap of 4 becomes 5, so b
// starts at 43 and ends 13 above the 125-pixel bottom, at 112.
INSTANTIATE_TEST_SUITE_P(Scales, DpiLayoutTest,
                         ::testing::Values(DpiCase{100, {200, 100}, {10, 10, 190, 30}, {10, 34, 190, 90}},
                                           DpiCase{125, {250, 125}, {13, 13, 237, 38}, {13, 43, 237, 112}},
                                           DpiCase{150, {300, 150}, {15, 15, 285, 45}, {15, 51, 285, 135}},
                                           DpiCase{200, {400, 200}, {20, 20, 380, 60}, {20, 68, 380, 180}}));

// Ten pixels per character, twenty per line: widths are easy to check.
class TenPixelMeasurer : public ITextMeasurer {
public:
    // Sizes do not depend on the font, so widths follow only the character count.
    SIZE MeasureText(std::wstring_view text, const TFontInfo&) override
    {
        return SIZE{static_cast<int>(text.size()) * 10, 20};
    }
    SIZE MeasureWrappedText(std::wstring_view text, const TFontInfo& font, int, int) override
    {
        // Ignores the width limit and the scale, so wrapped and plain measures agree.
        return MeasureText(text, font);
    }
};

TEST(LabelLayout, AutoWidthUsesTheInjectedMeasurerAndShownText)
{
    XmlWindow w(LR"(<Window size="300,20"><HorizontalLayout>
                      <Label name="plain" text="abcd" autocalcwidth="true" textpadding="2,0,3,0"/>
                      <Label name="html" text="a&lt;b&gt;bc&lt;/b&gt;" showhtml="true" autocalcwidth="true"/>
                      <Control name="rest"/></HorizontalLayout></Window>)");
    TenPixelMeasurer measurer;
    w.Create(nullptr, L"", WS_POPUP | WS_VISIBLE, 0);
    // Injected after creation; the layout pumped next measures with it.
    w.m_pm.SetTextMeasurer(&measurer);
    test::PumpPending();
    // plain is four characters (40) plus padding 2 and 3, which gives 45.
    EXPECT_EQ(w.Find(L"plain")->GetPos(), (RECT{0, 0, 45, 20}));
    // The shown text of html is "abc" without the tags, 30 wide, running from 45 to 75.
    EXPECT_EQ(w.Find(L"html")->GetPos(), (RECT{45, 0, 75, 20}));
    EXPECT_EQ(w.Find(L"rest")->GetPos(), (RECT{75, 0, 300, 20}));

    // A longer text moves its neighbours on the next layout.
    w.Find(L"plain")->SetText(L"abcdef");
    test::PumpPending();
    // "abcdef" is 60 + 5 = 65 wide, so html moves to 65..95 and rest starts at 95.
    EXPECT_EQ(w.Find(L"rest")->GetPos(), (RECT{95, 0, 300, 20}));
    w.DestroyWindow();
}

TEST(LayoutChanges, HidingAControlGivesItsSpaceToTheOthers)
{
    XmlWindow w(LR"(<Window size="100,100"><VerticalLayout childpadding="10">
                      <Control name="a" height="30"/><Control name="b" height="30"/><Control name="c"/>
                    </VerticalLayout></Window>)");
    w.Open();
    // 30 + 10 + 30 + 10 puts c at 80.
    EXPECT_EQ(w.Find(L"c")->GetPos(), (RECT{0, 80, 100, 100}));
    w.Find(L"b")->SetVisible(false);
    test::PumpPending();
    // With b hidden only one gap remains: 30 + 10 = 40.
    EXPECT_EQ(w.Find(L"c")->GetPos(), (RECT{0, 40, 100, 100}));
    // Only the height changes, since SWP_NOMOVE keeps the position.
    w.SetWindowPos(0, 0, 100, 200, SWP_NOMOVE);
    test::PumpPending();
    EXPECT_EQ(w.Find(L"c")->GetPos(), (RECT{0, 40, 100, 200}));
    w.DestroyWindow();
}

TEST(LayoutChanges, HiddenContainerHidesItsChildrenForHitTests)
{
    XmlWindow w(LR"(<Window size="100,100"><VerticalLayout name="outer">
                      <HorizontalLayout name="box"><Button name="btn"/></HorizontalLayout></VerticalLayout></Window>)");
    w.Open();
    CControlUI* btn = w.Find(L"btn");
    POINT centre = test::CentreOf(btn);
    // Before hiding, the button's centre hits the button.
    EXPECT_EQ(w.m_pm.FindControl(centre), btn);
    w.Find(L"box")->SetVisible(false);
    // A hidden parent makes its children report invisible too.
    EXPECT_FALSE(btn->IsVisible());
    test::PumpPending();
    // After layout the hit falls through to the outer layout.
    EXPECT_EQ(w.m_pm.FindControl(centre), w.Find(L"outer"));
    w.DestroyWindow();
}

TEST(ListScrolling, RangePositionAndScrollNotification)
{
    XmlWindow w(LR"(<Window size="200,100"><List name="list">
                      <ListLabelElement name="r0" height="40"/><ListLabelElement name="r1" height="40"/>
                      <ListLabelElement name="r2" height="40"/><ListLabelElement name="r3" height="40"/>
                      <ListLabelElement name="r4" height="40"/></List></Window>)");
    w.Open();
    auto* list = w.Find<CListUI>(L"list");
    ASSERT_NE(list, nullptr);
    // Five 40-pixel rows are 200 tall in a 100-pixel list, so the range is 100.
    EXPECT_EQ(list->GetScrollRange(), (SIZE{0, 100}));
    w.notifications.clear();
    list->SetScrollPos(SIZE{0, 30});
    // Rows move up by the scroll position, so r0 spans -30 to 10.
    EXPECT_EQ(w.Find(L"r0")->GetPos(), (RECT{0, -30, 200, 10}));
    EXPECT_EQ(w.notifications, (std::vector<std::wstring>{L"scroll:list"}));

    TNotifyUI last;
    w.onNotify = [&last](TNotifyUI& msg) { last = msg; };
    // 500 is past the range, so the position is clamped to 100 and the notification carries the
    // clamped value.
    list->SetScrollPos(SIZE{0, 500});
    EXPECT_EQ(list->GetScrollPos(), (SIZE{0, 100}));
    EXPECT_EQ(last.wParam, 100u);
    EXPECT_EQ(last.lParam, 100);

    // The wheel over a row scrolls the list up by one line.
    POINT pt = test::CentreOf(w.Find(L"r4"));
    // One wheel notch forward, with the delta 120 in the high word of wParam, at a point over a
    // row.
    SendMessage(w, WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, MakePointLParam(pt.x, pt.y));
    EXPECT_EQ(list->GetScrollPos(), (SIZE{0, 100 - kWheelLineSize}));

    // Fewer rows: the range shrinks and the position follows.
    list->RemoveAt(4);
    // Removing index 4 before index 3 keeps index 3 naming r3.
    list->RemoveAt(3);
    test::PumpPending();
    // Three rows, 120 tall, leave a range of 20, and the position is brought back within it.
    EXPECT_EQ(list->GetScrollRange(), (SIZE{0, 20}));
    EXPECT_EQ(list->GetScrollPos(), (SIZE{0, 20}));
    w.DestroyWindow();
}

}  // namespace
}  // namespace DuiLib
