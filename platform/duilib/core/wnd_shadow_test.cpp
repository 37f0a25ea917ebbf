// The drop shadow's model: its look from the skin's <Window> attributes (with limits), the
// rectangle it covers around a window at any DPI, and its fall-off from the window outwards.
#include <gtest/gtest.h>

#include <memory>

#include "platform/duilib/core/dialog_builder.h"
#include "platform/duilib/core/paint_manager.h"
#include "platform/duilib/core/test_support.h"

namespace DuiLib {
namespace {

TEST(WndShadowTest, TheSkinSetsTheLookWithinLimits)
{
    CPaintManagerUI pm;
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> root(builder.Create(
        LR"(<Window size="200,100" shadowsharpness="30" shadowsize="20" shadowdarkness="300"
                    shadowposition="-2,99" shadowcolor="#FF102030" shadowimage="file='shadow.png' corner='9,9,9,9'">
              <Control/></Window>)",
        nullptr, nullptr, &pm));
    ASSERT_NE(root, nullptr);
    const CWndShadow& shadow = pm.GetShadow();
    EXPECT_FALSE(shadow.IsEnabled());  // the program's switch, not the skin's
    EXPECT_EQ(shadow.GetSize(), 20);
    EXPECT_EQ(shadow.GetSharpness(), 30);  // used only up to the size
    EXPECT_EQ(shadow.GetDarkness(), 255);
    EXPECT_EQ(shadow.GetPosition(), (POINT{-2, kMaxShadowSize}));
    EXPECT_EQ(shadow.GetColor(), 0x102030u);
    EXPECT_EQ(shadow.GetImage(), L"file='shadow.png' corner='9,9,9,9'");
}

TEST(WndShadowTest, CoversTheWindowMovedAndGrownAtTheWindowsDpi)
{
    CWndShadow shadow;
    shadow.SetSize(10);
    shadow.SetPosition(2, 4);
    CDPI dpi;
    const RECT window{100, 50, 300, 150};
    EXPECT_EQ(shadow.GetShadowRect(window, dpi), (RECT{92, 44, 312, 164}));
    dpi.SetScale(150);
    EXPECT_EQ(shadow.GetShadowRect(window, dpi), (RECT{88, 41, 318, 171}));
}

TEST(WndShadowTest, DarkNearTheWindowFadingToNothingAtItsReach)
{
    CWndShadow shadow;
    shadow.SetSize(10);
    shadow.SetSharpness(4);
    shadow.SetDarkness(80);
    CDPI dpi;
    struct Case {
        double distance;
        int alpha;
    } cases[] = {{-3, 80}, {0, 80}, {6, 80}, {8, 40}, {10, 0}, {25, 0}};
    for (const Case& c : cases) EXPECT_EQ(shadow.AlphaAt(c.distance, dpi), c.alpha) << c.distance;
    for (double d = 6; d < 10; d += 0.5) EXPECT_GE(shadow.AlphaAt(d, dpi), shadow.AlphaAt(d + 0.5, dpi)) << d;
    // Twice the pixels at 200 %.
    dpi.SetScale(200);
    EXPECT_EQ(shadow.AlphaAt(16, dpi), 40);
    // No soft band: a hard edge.
    shadow.SetSharpness(0);
    dpi.SetScale(100);
    EXPECT_EQ(shadow.AlphaAt(9.9, dpi), 80);
    EXPECT_EQ(shadow.AlphaAt(10, dpi), 0);
}

}  // namespace
}  // namespace DuiLib
