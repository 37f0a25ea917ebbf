// The tooltip holder of the chat paging boxes: made only for a live owner window, and its
// active flag and balloon follow TrackActivate.
#include <gtest/gtest.h>

#include "platform/duilib/core/test_support.h"
#include "ui/lists/tool_tip.h"

namespace {

TEST(ToolTip, CreatedForALiveOwnerAndShownAndHiddenByTrackActivate)
{
    CToolTip orphan;
    EXPECT_EQ(orphan.Create(nullptr, nullptr, L"x", DuiLib::WS_POPUP, nullptr), 0);
    orphan.TrackActivate(true);  // nothing to show, but the flag is the user's
    EXPECT_EQ(orphan.active, 1);

    DuiLib::test::XmlWindow owner(LR"(<Window size="100,60"><Control/></Window>)");
    owner.Open();
    CToolTip tip;
    ASSERT_EQ(tip.Create(owner, nullptr, L"Enter a page from 1 to 4", DuiLib::WS_POPUP, nullptr), 1);
    tip.SetTitle(L"Notice", DuiLib::CTrackingToolTip::kIconInfo);
    tip.TrackPosition(120, 80);
    tip.TrackActivate(true);
    EXPECT_EQ(tip.active, 1);
    EXPECT_TRUE(tip.Window()->IsActive());
    EXPECT_EQ(tip.Window()->GetText(), L"Enter a page from 1 to 4");
    EXPECT_EQ(tip.Window()->GetPosition(), (DuiLib::POINT{120, 80}));
    tip.TrackActivate(false);
    EXPECT_EQ(tip.active, 0);
    EXPECT_FALSE(tip.Window()->IsActive());
    owner.DestroyWindow();
}

}  // namespace
