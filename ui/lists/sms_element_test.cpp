// The chat bubble: which click sends which notification, the cursor, the header through
// SetName, and where the bubble, avatar, pictures and texts are drawn (recorded headless).
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/render_recorder.h"
#include "ui/lists/sms_element.h"
#include "ui/tests/skin_fixture.h"

namespace {

using namespace DuiLib;
using test::CRenderRecorder;
using test::TRenderCall;

// A 400 by 300 window holding one list with its header hidden; each test adds its bubbles to this
// list.
constexpr const wchar_t* kChatWindow = LR"(<Window size="400,300"><List name="chat" header="hidden"/></Window>)";

class BubbleTest : public ui_test::SkinSources {
protected:
    void SetUp() override
    {
        SkinSources::SetUp();
        window = std::make_unique<test::XmlWindow>(kChatWindow);
        window->Open();
        list = window->Find<CListUI>(L"chat");
    }
    void TearDown() override
    {
        // The window is destroyed before the skin sources are torn down, the reverse of the order
        // in SetUp.
        window->DestroyWindow();
        window.reset();
        SkinSources::TearDown();
    }
    // Each bubble gets its type and kind set directly, with a fixed height, and pending messages
    // are pumped before the bubble is returned and its position read.
    CListSMSElementUI* Add(int type, int kind, int height = 100)
    {
        auto* bubble = new CListSMSElementUI(&window->m_pm);
        bubble->bubbleType = type;
        bubble->messageKind = kind;
        bubble->SetFixedHeight(height);
        EXPECT_TRUE(list->Add(bubble));
        test::PumpPending();
        return bubble;
    }
    std::vector<TRenderCall> Paint(CListSMSElementUI* bubble)
    {
        // Paints with a null HDC while the recorder captures each draw call in order, so the tests
        // compare rectangles, texts and styles rather than pixels.
        CRenderRecorder recorder;
        bubble->DoPaint(nullptr, bubble->GetPos());
        return recorder.calls;
    }

    std::unique_ptr<test::XmlWindow> window;
    CListUI* list = nullptr;
};

TEST_F(BubbleTest, ClicksNotifyByKindAndVariantAndTheCursorFollowsTheKind)
{
    struct Case {
        int kind;
        int variant;
        const wchar_t* sent;  // empty: nothing
        int cursor;
    };
    // Variant 2 shows that only notifyVariant 1 adds the trailing 2. Kinds 9 and 11 notify but
    // keep the arrow cursor, and kinds 1 and 10 send nothing.
    const Case cases[] = {
        {4, 1, L"clickvoice2", IDC_HAND}, {4, 2, L"clickvoice", IDC_HAND}, {4, 0, L"clickvoice", IDC_HAND},
        {7, 1, L"clicklink", IDC_HAND},   {7, 0, L"clicklink", IDC_HAND},  {8, 1, L"clickvideo2", IDC_HAND},
        {8, 0, L"clickvideo", IDC_HAND},  {9, 1, L"clickpic2", IDC_ARROW}, {9, 0, L"clickpic", IDC_ARROW},
        {11, 1, L"clickfile2", IDC_ARROW}, {11, 0, L"clickfile", IDC_ARROW}, {1, 1, L"", IDC_ARROW},
        {10, 0, L"", IDC_ARROW},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty list, so its single bubble is the one under the centre
        // point.
        list->RemoveAll();
        CListSMSElementUI* bubble = Add(0, c.kind);
        bubble->notifyVariant = c.variant;
        TNotifyUI seen;
        window->onNotify = [&seen](TNotifyUI& msg) {
            // Only click notifications are kept, so other notifications sent by the list element
            // cannot overwrite seen.
            if (msg.sType.starts_with(L"click")) seen = msg;
        };
        POINT pt = test::CentreOf(bubble);
        // The mouse move comes first, so the cursor assertion reads what DoEvent set for this
        // kind.
        SendMessage(*window, WM_MOUSEMOVE, 0, MakePointLParam(pt.x, pt.y));
        EXPECT_EQ(window->m_pm.GetCursor(), c.cursor) << c.kind;
        test::Click(*window, pt);
        EXPECT_EQ(seen.sType, c.sent) << c.kind << "/" << c.variant;
        if (!seen.sType.empty()) {
            EXPECT_EQ(seen.pSender, bubble);
            // The lParam must be the click point, because DoEvent forwards the button-up's
            // parameters unchanged.
            EXPECT_EQ(seen.lParam, MakePointLParam(pt.x, pt.y));
        }
    }
}

TEST_F(BubbleTest, SetNameChangesOnlyTheHeader)
{
    CListSMSElementUI* bubble = Add(1, 1);
    bubble->SetName(L"Alice");
    EXPECT_EQ(bubble->GetName(), L"");
    EXPECT_EQ(bubble->headerText, L"Alice");
    EXPECT_EQ(window->m_pm.FindControl(L"Alice"), nullptr);
    std::vector<TRenderCall> calls = Paint(bubble);
    ASSERT_FALSE(calls.empty());
    // Type 1 is the other side, so the header is the last call, grey and single-line, with no
    // right alignment.
    EXPECT_EQ(calls.back().text, L"Alice");
    EXPECT_EQ(calls.back().color, 0xFF666666u);
    EXPECT_EQ(calls.back().style, DT_SINGLELINE);
}

// Right edge of the own-side bubble image, from the item's right edge.
int RightInset(const std::vector<TRenderCall>& calls, const RECT& item)
{
    // Measures the first green bubble's right edge from the item's right edge; -1 means no green
    // bubble was drawn.
    for (const TRenderCall& c : calls)
        if (c.what == L"image" && c.text.find(L"sms_bg_green") != std::wstring::npos) return item.right - c.rc.right;
    return -1;
}

TEST_F(BubbleTest, OwnBubbleEndsThreeOrThirtySevenPixelsFromTheRight)
{
    CListSMSElementUI* bubble = Add(0, 1);
    bubble->SetBubbleWidth(120, true);
    EXPECT_EQ(RightInset(Paint(bubble), bubble->GetPos()), 3);
    bubble->showAvatar = true;
    bubble->avatarPath = L"/no/such/head.jpg";
    std::vector<TRenderCall> calls = Paint(bubble);
    // 37 is the 3-pixel margin plus the 4-pixel gap plus the 30-pixel avatar.
    EXPECT_EQ(RightInset(calls, bubble->GetPos()), 37);
    // The avatar file is missing: the default head takes its square.
    const RECT& item = bubble->GetPos();
    bool head = false;
    for (const TRenderCall& c : calls)
        if (c.text == L"../default/icon/wx_friend_head.png")
            head = c.rc == RECT{item.right - 37, item.top + 3, item.right - 7, item.top + 33};
    EXPECT_TRUE(head);
    // An empty avatar path draws no avatar at all.
    bubble->avatarPath.clear();
    calls = Paint(bubble);
    for (const TRenderCall& c : calls) EXPECT_EQ(c.text.find(L"wx_friend_head"), std::wstring::npos);
}

TEST_F(BubbleTest, KindsPlaceTheirBubbleTextAndIcon)
{
    // Own side, kind 0: the bubble from the top, the text inside it with word wrap.
    CListSMSElementUI* sms = Add(0, 0);
    sms->SetBubbleWidth(100, false);
    sms->SetText(L"hello");
    std::vector<TRenderCall> calls = Paint(sms);
    const RECT& item = sms->GetPos();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, L"image");
    // Kind 0 has no 18-pixel header gap, so the bubble's top is the margin: top + 3.
    EXPECT_EQ(calls[0].rc, (RECT{item.right - 3 - 100, item.top + 3, item.right - 3, item.bottom - 3}));
    EXPECT_EQ(calls[1].text, L"hello");
    EXPECT_EQ(calls[1].style, DT_WORDBREAK);
    // The text box is the bubble less its insets: right-3-100+5 = right-98, top 3+6, right 3+10,
    // bottom 3+2.
    EXPECT_EQ(calls[1].rc, (RECT{item.right - 98, item.top + 9, item.right - 13, item.bottom - 5}));

    // Other side, a voice note: 18 below the top for the header, 22 more for the icon.
    CListSMSElementUI* voice = Add(1, 4);
    voice->SetBubbleWidth(100, false);
    calls = Paint(voice);
    const RECT& v = voice->GetPos();
    EXPECT_EQ(calls[0].text, L"file='../default/bg/sms_bg_gray.png' corner='8,20,3,3'");
    // The width 122 is bubbleWidth 100 plus 22 for the icon, and top + 21 is the 3-pixel margin
    // plus the 18-pixel header gap.
    EXPECT_EQ(calls[0].rc, (RECT{v.left + 3, v.top + 21, v.left + 3 + 122, v.bottom - 3}));
    EXPECT_EQ(calls[2].text, L"../default/icon/cc_voice_other.png");
    // calls[1] is the text; the icon lands at 3+12+22-22+2 = 17 from the left and shares the
    // text's top at 27.
    EXPECT_EQ(calls[2].rc, (RECT{v.left + 3 + 14, v.top + 27, v.left + 3 + 30, v.top + 43}));
    // The header starts 12 right of the bubble's left edge.
    EXPECT_EQ(calls.back().rc.left, v.left + 15);

    // A time line: the text centred on one line; an unknown type draws nothing of its own.
    CListSMSElementUI* time = Add(2, 0, 30);
    time->SetText(L"2024/05/01 10:00:00");
    calls = Paint(time);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].style, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    time->bubbleType = 7;
    // Type 7 matches no case in DoPaint, so only the base paint runs and nothing is recorded.
    EXPECT_TRUE(Paint(time).empty());
}

TEST_F(BubbleTest, NoticeBoxIsAWhiteBoxThreeHundredWideWithHtmlText)
{
    CListSMSElementUI* notice = Add(4, 1, 80);
    notice->SetText(L"<b>Alice</b> joined");
    std::vector<TRenderCall> calls = Paint(notice);
    const RECT& item = notice->GetPos();
    int middle = item.left + (item.right - item.left) / 2;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, L"color");
    EXPECT_EQ(calls[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(calls[0].rc, (RECT{middle - 150, item.top + 10, middle + 150, item.bottom - 15}));
    EXPECT_EQ(calls[1].what, L"html");
    // The text box sits 20 in from the white box's sides and 12 in from its top and bottom.
    EXPECT_EQ(calls[1].rc, (RECT{middle - 130, item.top + 22, middle + 130, item.bottom - 27}));
    EXPECT_EQ(calls[1].style, DT_CENTER | DT_VCENTER);
}

TEST_F(BubbleTest, At144DpiLengthsGrowByHalfButAnUnscaledWidthStays)
{
    CPaintManagerUI::SetAllDPI(150);
    // At this setting Scale(3) gives 5 and Scale(18) gives 27, as the expectations below check.
    CListSMSElementUI* bubble = Add(0, 1);
    bubble->SetBubbleWidth(100, false);
    std::vector<TRenderCall> calls = Paint(bubble);
    const RECT& item = bubble->GetPos();
    ASSERT_FALSE(calls.empty());
    // 3 becomes 5 (rounded), 18 becomes 27; the width stays 100 pixels.
    EXPECT_EQ(calls[0].rc, (RECT{item.right - 5 - 100, item.top + 5 + 27, item.right - 5, item.bottom - 5}));
    bubble->SetBubbleWidth(100, true);
    // When scaled, the same 100 becomes 150.
    EXPECT_EQ(bubble->bubbleWidth, 150);
}

TEST_F(BubbleTest, APictureFileIsDecodedAndASkinPathIsDrawnAsAnImage)
{
    CListSMSElementUI* picture = Add(0, 9, 160);
    picture->SetBubbleWidth(120, false);
    picture->picturePath = L"../default/icon/redpack.png";  // not a file: a skin image
    std::vector<TRenderCall> calls = Paint(picture);
    // Three calls are expected: the green bubble, the path drawn as a skin image, and the header.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].what, L"image");
    EXPECT_EQ(calls[1].text, L"../default/icon/redpack.png");

    // A real picture file is decoded into the bubble less its margins.
    std::string png = std::string(TESSALY_SOURCE_DIR) + "/skin/src/shared/default/images/info.png";
    picture->picturePath = Utf8ToWide(png);
    calls = Paint(picture);
    const RECT& item = picture->GetPos();
    ASSERT_EQ(calls[1].what, L"bitmap");
    // The bitmap sits at the bubble's left (right-123) plus 3, at top 3+18+3 = 24, at 3+3+6 = 12
    // from the right, and at 3+3 = 6 from the bottom.
    EXPECT_EQ(calls[1].rc, (RECT{item.right - 3 - 120 + 3, item.top + 24, item.right - 12, item.bottom - 6}));
    EXPECT_FALSE(calls[1].alpha);

    // A video shows the play symbol in a 40 x 40 square in the middle of the bubble.
    picture->messageKind = 8;
    calls = Paint(picture);
    RECT bubble = calls[0].rc;
    // The centre is taken from the recorded bubble with the same integer halving that PaintOwnSide
    // uses.
    int cx = (bubble.left + bubble.right) / 2, cy = (bubble.top + bubble.bottom) / 2;
    EXPECT_EQ(calls[2].text, L"../default/icon/video_play.png");
    EXPECT_EQ(calls[2].rc, (RECT{cx - 20, cy - 20, cx + 20, cy + 20}));
}

}  // namespace
