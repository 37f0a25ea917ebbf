// Where tooltips go on screen: inside the work area of the monitor they are wanted on, moved
// left and up only as far as they must, and a control's tip never under the pointer.
#include <gtest/gtest.h>

#include "platform/duilib/core/test_support.h"
#include "platform/duilib/core/tooltip_placement.h"
#include "platform/duilib/core/window.h"

namespace DuiLib {
namespace {

TEST(ToolTipPlacement, ATipStaysInsideTheAreaAndMovesNoFurtherThanItMust)
{
    const RECT area{100, 50, 740, 530};  // a 640 x 480 work area below a panel, right of another monitor
    struct Case {
        POINT wanted;
        SIZE size;
        RECT placed;
    };
    const Case cases[] = {
        {{200, 100}, {120, 30}, {200, 100, 320, 130}},  // room: where it was wanted
        {{700, 100}, {120, 30}, {620, 100, 740, 130}},  // right edge: moved left
        {{200, 520}, {120, 30}, {200, 500, 320, 530}},  // bottom edge: moved up
        {{735, 525}, {120, 30}, {620, 500, 740, 530}},  // corner: both
        {{40, 10}, {120, 30}, {100, 50, 220, 80}},      // left of and above the area: moved in
        {{300, 100}, {900, 60}, {100, 100, 740, 160}},  // wider than the area: cut to it
        {{300, 100}, {200, 700}, {300, 50, 500, 530}},  // higher than the area
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceToolTip(c.wanted, c.size, area), c.placed) << c.wanted.x << "," << c.wanted.y;
    }
    EXPECT_EQ(ToolTipMaxWidth(area), 640);
}

TEST(ToolTipPlacement, AControlsTipGoesBelowThePointerOrAboveItNeverUnderIt)
{
    const RECT area{0, 0, 640, 480};
    struct Case {
        POINT pointer;
        SIZE size;
        RECT placed;
    };
    const Case cases[] = {
        {{100, 100}, {200, 40}, {100, 120, 300, 160}},  // below, clear of the arrow
        {{600, 100}, {200, 40}, {440, 120, 640, 160}},  // right edge: moved left, still below
        {{100, 440}, {200, 40}, {100, 396, 300, 436}},  // no room below: above the pointer
        {{630, 470}, {200, 90}, {440, 376, 640, 466}},  // bottom right corner
        {{100, 30}, {200, 470}, {100, 0, 300, 470}},    // as high as the area: as near as it can be
    };
    for (const Case& c : cases) {
        const RECT placed = PlaceHoverToolTip(c.pointer, c.size, area);
        EXPECT_EQ(placed, c.placed) << c.pointer.x << "," << c.pointer.y;
        const bool underPointer = c.pointer.x >= placed.left && c.pointer.x < placed.right && c.pointer.y >= placed.top &&
                                  c.pointer.y < placed.bottom;
        if (c.size.cy + 24 <= area.bottom - area.top) {
            EXPECT_FALSE(underPointer) << c.pointer.x << "," << c.pointer.y;
        }
    }
}

TEST(ToolTipPlacement, TheWorkAreaOfAPointIsTheMonitorsItLiesOnOrTheNearest)
{
    const RECT saved = CWindowWnd::GetWorkArea();
    const RECT main{0, 0, 1280, 984}, right{1280, 100, 2080, 700};
    CWindowWnd::SetWorkAreas({main, right});
    EXPECT_EQ(CWindowWnd::GetWorkArea(), main);
    EXPECT_EQ(CWindowWnd::GetWorkAreaAt(POINT{10, 10}), main);
    EXPECT_EQ(CWindowWnd::GetWorkAreaAt(POINT{1279, 983}), main);
    EXPECT_EQ(CWindowWnd::GetWorkAreaAt(POINT{1280, 100}), right);
    EXPECT_EQ(CWindowWnd::GetWorkAreaAt(POINT{2500, 50}), right);   // beyond the right monitor
    EXPECT_EQ(CWindowWnd::GetWorkAreaAt(POINT{1290, 990}), main);  // in the gap below it, next to the main one
    CWindowWnd::SetWorkArea(saved);
}

}  // namespace
}  // namespace DuiLib
