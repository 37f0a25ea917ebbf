// The WeChat chat page headless through its control tree: the chats of a real scan of two
// WeChat accounts built in iOS layout (a message of every type, a group, a partner known
// only by its hash), the account choice, the kind options, every bubble and its clicks, the
// paging and the rules of calls, cards and links.
#include <filesystem>

#include "foundation/text/format_arguments.h"
#include "platform/duilib/controls/combo.h"
#include "platform/duilib/controls/combo_wnd.h"
#include "ui/lists/thumb_element.h"
#include "ui/mainframe/chats/tests/wx_chat_fixture.h"
#include "ui/mainframe/chats/wx_chat_bubble.h"

namespace mainframe_test {
namespace {

using chat_pages_wx_chat = WxChatTest;

// Six rows were listed, but only the first account's five are visible. The partner known only by
// its hash is listed under that hash.
TEST_F(chat_pages_wx_chat, RealScanListsTheChatsOfTheChosenAccountByKind)
{
    ChatFrame& frame = OpenWxChats(true);
    CListUI* list = List(L"listFriend_WxChat");
    ASSERT_EQ(list->GetCount(), 6);
    const std::wstring hash = Utf8ToWide(WxNameHash("wxid_unknown"));
    EXPECT_EQ(VisibleChats(), (std::vector<std::wstring>{L"Ali", L"Bob", L"Team", L"Ghosty", hash}));
    auto* alice = dynamic_cast<CListThumbElementUI*>(list->GetItemAt(0));
    EXPECT_EQ(alice->subText, FormatWithArguments(L"[%s]", {Ui(L"WxTypeFile")}));
    EXPECT_EQ(alice->rightSubText, FormatWithArguments(Ui(L"TotalText"), {14}));
    // Ten characters is a date in the %Y-%m-%d form.
    EXPECT_EQ(alice->rightText.size(), 10u) << "a date";
    EXPECT_EQ(alice->rowStyle, CListThumbElementUI::kWxChat);
    // The type arrives ticked, so each row is checked and each chat carries WxFlagChecked.
    EXPECT_TRUE(alice->ticked);
    EXPECT_EQ(dynamic_cast<CListThumbElementUI*>(list->GetItemAt(1))->subText, L"bob later");
    // both chains listed: keys and the message total run on over them
    EXPECT_EQ(frame.GetChatTypeCount(DataTypeWxChat), 14 + 3 + 4 + 1 + 1 + 1);
    // One record filed per row, in row order.
    ASSERT_EQ(m_log->filed[DataTypeWxChat].size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m_log->filed[DataTypeWxChat][i], ChatOfRow(i));
        EXPECT_NE(ChatOfRow(i)->flags & WxFlagChecked, 0);
    }

    // the kind options
    const std::vector<std::pair<const wchar_t*, std::vector<std::wstring>>> kinds{
        {L"optItem_Room_WxChat", {L"Team"}},
        {L"optItem_Public_WxChat", {}},
        {L"optItem_Friend_WxChat", {L"Ali", L"Bob", L"Ghosty", hash}},
        {L"optItem_All_WxChat", {L"Ali", L"Bob", L"Team", L"Ghosty", hash}},
    };
    for (const auto& [option, names] : kinds) {
        SCOPED_TRACE(option);
        Click(option);
        EXPECT_EQ(VisibleChats(), names);
        EXPECT_EQ(Shown(L"LayoutWxChat"), !names.empty());
        EXPECT_EQ(Shown(L"LayoutWxChat_EmptyText"), names.empty());
    }
    // a kind option clears the shown chat
    SelectChat(0);
    EXPECT_EQ(frame.GetWxChatPage(), 1);
    Click(L"optItem_Room_WxChat");
    EXPECT_EQ(frame.GetWxChatPage(), 0);
    EXPECT_EQ(Find(L"txtPageNum_WxChat")->GetText(), FormatWithArguments(Ui(L"PageText"), {1, 1}));
    EXPECT_EQ(Find(L"txtTotal_WxChat")->GetText(), FormatWithArguments(Ui(L"CurWxChatTotal"), {0}));
    EXPECT_EQ(List(L"listWXChatContent")->GetCount(), 0);

    // the second account: its chat of every kind, the option back on "All"
    auto* combo = dynamic_cast<CComboUI*>(Find(L"comboWxAccount_WxChat"));
    ASSERT_EQ(combo->GetCount(), 2);
    combo->SelectItem(1);
    test::PumpPending();
    EXPECT_EQ(VisibleChats(), (std::vector<std::wstring>{L"Erin E."}));
    EXPECT_EQ(frame.PageKindOptionOf(17), 1);
    EXPECT_TRUE(dynamic_cast<COptionUI*>(Find(L"optItem_All_WxChat"))->IsSelected());
}

// The same choice made with real clicks through the combo's drop-down window, which closes after
// the pick.
TEST_F(chat_pages_wx_chat, ClickingTheSecondAccountInTheAccountListShowsItsChats)
{
    OpenWxChats();
    auto* combo = dynamic_cast<CComboUI*>(Find(L"comboWxAccount_WxChat"));
    ASSERT_TRUE(test::IsLaidOut(combo));
    test::Click(m_hwnd, combo);
    test::PumpPending();
    CComboWnd* accounts = combo->GetDropDown();
    ASSERT_NE(accounts, nullptr);
    ASSERT_EQ(accounts->GetRows()->GetCount(), 2);
    test::PumpPending();
    test::Click(accounts->GetHWND(), accounts->GetRows()->GetItemAt(1));
    test::PumpPending();
    EXPECT_EQ(combo->GetDropDown(), nullptr);
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(VisibleChats(), (std::vector<std::wstring>{L"Erin E."}));
}

TEST_F(chat_pages_wx_chat, ConversationWithABubbleOfEveryType)
{
    ChatFrame& frame = OpenWxChats();
    SelectChat(0);
    WxChatRecord* chat = ChatOfRow(0);
    ASSERT_EQ(frame.GetShownWxChat(), chat);
    EXPECT_EQ(Find(L"txtcurrentName_WxChat")->GetText(), L"Ali");
    EXPECT_EQ(Find(L"txtTotal_WxChat")->GetText(), FormatWithArguments(Ui(L"CurWxChatTotal"), {14}));
    const std::vector<WxMessageRecord*> m = Messages(chat);
    // 28 rows: a time line and a bubble for each of the 14 messages.
    ASSERT_EQ(List(L"listWXChatContent")->GetCount(), 28) << "a time line and a bubble for each";
    struct Expected {
        std::size_t message;
        int bubbleType;
        int kind;
        std::wstring text;
    };
    const std::wstring h = Utf8ToWide(WxNameHash("wxid_alice"));
    // Each entry lists a message index, side, kind and text: a card shows the nickname over the
    // formatted alias, a call is on the own side with hours, minutes and seconds, and the two
    // bracketed ones are a one-line bubble and a centred line.
    const std::vector<Expected> table{
        {0, CListSMSElementUI::kOtherSide, 1, L"hello"},
        {2, CListSMSElementUI::kOtherSide, 4, L""},
        {4, CListSMSElementUI::kOtherSide, 6, L"DaveD\n" + FormatWithArguments(Ui(L"BcardFormat"), {L"dave_w"})},
        {5, CListSMSElementUI::kOtherSide, 5, FormatWithArguments(Ui(L"PosFormat"), {L"Cafe Main St 1"})},
        {6, CListSMSElementUI::kOtherSide, 7, L"Readthis"},
        {8, CListSMSElementUI::kOtherSide, 10, L""},
        {9, CListSMSElementUI::kOwnSide, 3, FormatWithArguments(Ui(L"CallFormat3"), {0, 1, 15})},
        {10, CListSMSElementUI::kOtherSide, 1, FormatWithArguments(L"[ %s ]", {Ui(L"WxTypeExp")})},
        {11, CListSMSElementUI::kCentredLine, 1, FormatWithArguments(L"[ %s ]", {Ui(L"WxTypeSystem")})},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.message);
        CListSMSElementUI* bubble = WxBubbleOfMessage(m[e.message]);
        ASSERT_NE(bubble, nullptr);
        EXPECT_EQ(bubble->bubbleType, e.bubbleType);
        EXPECT_EQ(bubble->messageKind, e.kind);
        EXPECT_EQ(bubble->GetText(), e.text);
        EXPECT_EQ(bubble->notifyVariant, 0);
    }
    EXPECT_EQ(WxBubbleOfMessage(m[4])->picturePath, L"../default/icon/head64.png");
    // The file bubble's tooltip is its path under OpenData and the hash of wxid_alice, with the
    // file icon as its picture.
    EXPECT_EQ(WxBubbleOfMessage(m[7])->GetToolTip(), L"OpenData/" + h + L"/8.pdf");
    EXPECT_EQ(WxBubbleOfMessage(m[7])->picturePath, L"../default/icon/pic_file.png");
    // the thumbnail of the picture cannot be read: the broken picture at 120 x 100
    EXPECT_EQ(WxBubbleOfMessage(m[1])->picturePath, L"../default/icon/broken_file.png");
    // An unreadable thumbnail: 100 + 24 high and 120 + 12 wide.
    EXPECT_EQ(WxBubbleOfMessage(m[1])->GetFixedHeight(), 124);
    EXPECT_EQ(WxBubbleOfMessage(m[1])->bubbleWidth, 132);
    // 54 is the measured "hello" plus 18.
    EXPECT_EQ(WxBubbleOfMessage(m[0])->GetFixedHeight(), 54);
    // Messages 3 and 12 are the videos clicked below; both lay out as kind 8.
    EXPECT_EQ(WxBubbleOfMessage(m[3])->messageKind, 8);
    EXPECT_EQ(WxBubbleOfMessage(m[12])->messageKind, 8);

    // the group: its picture's thumbnail of 200 x 300 shown 173 x 260; senders named
    SelectChat(2);
    const std::vector<WxMessageRecord*> g = Messages(ChatOfRow(2));
    EXPECT_EQ(Find(L"txtcurrentName_WxChat")->GetText(), L"Team");
    CListSMSElementUI* picture = WxBubbleOfMessage(g[1]);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->messageKind, 9);
    // The fitted 173 x 260 picture: 260 + 24 high and 173 + 12 wide.
    EXPECT_EQ(picture->GetFixedHeight(), 284);
    EXPECT_EQ(picture->bubbleWidth, 185);
    // In a group, each bubble is headed by its sender, and "Unknown" for a sender without a name.
    EXPECT_EQ(WxBubbleOfMessage(g[0])->headerText, L"Carol");
    EXPECT_EQ(WxBubbleOfMessage(g[3])->headerText, Ui(L"Unknown"));
}

TEST_F(chat_pages_wx_chat, NamesKeysAndTotalsRunOnOverChains)
{
    ChatFrame& frame = OpenWxChats();
    // two chains more, of account 0 again: unnamed groups numbered on, nothing filed over
    WxContactRecord group1{}, group2{}, nameless{}, friendOfSecond{};
    group1.kind = group2.kind = 2;
    friendOfSecond.accountIndex = 1;
    friendOfSecond.nickname = "第二 😀";
    WxMessageRecord message{};
    message.type = 1;
    message.content = "hi";
    WxChatRecord a{}, b{}, noPartner{}, empty{}, c{}, d{};
    a.partner = &group1;
    a.messageCount = 1000;
    b.partner = &nameless;
    b.messageCount = 999;
    noPartner.messageCount = 5;
    empty.partner = &group2;
    c.partner = &group2;
    c.messageCount = 2;
    d.partner = &friendOfSecond;
    d.messageCount = 1;
    for (WxChatRecord* chat : {&a, &b, &noPartner, &empty, &c, &d}) chat->firstMessage = chat->lastMessage = &message;
    a.next = &b;
    b.next = &noPartner;
    noPartner.next = &empty;
    c.next = &d;
    frame.OnScanResult(DataTypeWxChat, &a);
    frame.OnScanResult(DataTypeWxChat, &c);
    // The null call only refreshes the count.
    frame.OnScanResult(DataTypeWxChat, nullptr);
    CListUI* list = List(L"listFriend_WxChat");
    // noPartner and empty get no row, so only four are added.
    ASSERT_EQ(list->GetCount(), 6 + 4);
    const std::wstring qun = Ui(L"Qun");
    // Group numbers run on across chains: a is Qun1, b is "Unknown" as a non-group, and c is Qun2
    // because empty used no number.
    EXPECT_EQ(list->GetItemAt(6)->GetText(), qun + L"1");
    EXPECT_EQ(list->GetItemAt(7)->GetText(), Ui(L"Unknown"));
    EXPECT_EQ(list->GetItemAt(8)->GetText(), qun + L"2");
    EXPECT_EQ(list->GetItemAt(9)->GetText(), L"第二 😀");
    EXPECT_FALSE(list->GetItemAt(9)->IsSelfVisible()) << "another account's chat waits for its choice";
    // 1000 messages read as MaxTotalText, 999 as the plain total.
    EXPECT_EQ(dynamic_cast<CListThumbElementUI*>(list->GetItemAt(6))->rightSubText, Ui(L"MaxTotalText"));
    EXPECT_EQ(dynamic_cast<CListThumbElementUI*>(list->GetItemAt(7))->rightSubText,
              FormatWithArguments(Ui(L"TotalText"), {999}));
    EXPECT_EQ(dynamic_cast<CListThumbElementUI*>(list->GetItemAt(8))->rightSubText, L"2 messages");
    EXPECT_EQ(dynamic_cast<CListThumbElementUI*>(list->GetItemAt(9))->rightSubText, L"1 message");
    // 24 from before plus 1000, 999, 2 and 1: 2026.
    EXPECT_EQ(frame.GetChatTypeCount(DataTypeWxChat), 24 + 1000 + 999 + 2 + 1);
    ASSERT_EQ(m_log->filed[DataTypeWxChat].size(), 10u);
    // Filing continues at index 6 after the first scan's six.
    EXPECT_EQ(m_log->filed[DataTypeWxChat][6], &a);
    EXPECT_EQ(m_log->filed[DataTypeWxChat][9], &d);
    // the header names a group without its number; the message's date could not be read
    SelectChat(6);
    EXPECT_EQ(Find(L"txtcurrentName_WxChat")->GetText(), qun);
    ASSERT_GT(List(L"listWXChatContent")->GetCount(), 0);
    // The shared message has no time, so its time line reads "time unknown".
    EXPECT_EQ(List(L"listWXChatContent")->GetItemAt(0)->GetText(), L"time unknown");
    // a new scan starts them again
    frame.ClearResultViews(DataTypeWxChat);
    frame.OnScanResult(DataTypeWxChat, &c);
    EXPECT_EQ(List(L"listFriend_WxChat")->GetItemAt(0)->GetText(), qun + L"1");
    EXPECT_EQ(frame.GetChatTypeCount(DataTypeWxChat), 3);
}

TEST_F(chat_pages_wx_chat, BubbleClicksOpenWhatTheBackupHolds)
{
    ChatFrame& frame = OpenWxChats();
    SelectChat(0);
    const std::vector<WxMessageRecord*> m = Messages(ChatOfRow(0));
    BoxAnswerer boxes;
    const std::wstring folder = Utf8ToWide(m_media.backup.Folder());
    // The picture, voice and video open from the backup folder. The file is present, so nothing
    // opens and no box shows.
    ClickBubble(WxBubbleOfMessage(m[1]), L"clickpic");
    ClickBubble(WxBubbleOfMessage(m[2]), L"clickvoice");
    ClickBubble(WxBubbleOfMessage(m[3]), L"clickvideo");
    ClickBubble(WxBubbleOfMessage(m[7]), L"clickfile");  // there: nothing visible
    ASSERT_EQ(frame.opened.size(), 3u);
    EXPECT_TRUE(frame.opened[0].starts_with(L"picture " + folder));
    EXPECT_TRUE(frame.opened[1].starts_with(L"aud " + folder));
    EXPECT_TRUE(frame.opened[2].starts_with(L"mp4 " + folder));
    EXPECT_TRUE(boxes.Texts().empty());
    // The video and file missing from the backup each raise one FileIsNoExists box; the test waits
    // until both are there.
    ClickBubble(WxBubbleOfMessage(m[12]), L"clickvideo");  // no video in the backup
    ClickBubble(WxBubbleOfMessage(m[13]), L"clickfile");   // no file
    ASSERT_TRUE(PumpUntil([&] { return boxes.Texts().size() == 2; }));
    for (const std::wstring& text : boxes.Texts()) EXPECT_EQ(text, LoadLangString(L"FileIsNoExists", L"Message"));
    EXPECT_EQ(frame.opened.size(), 3u);

    // link addresses come from the backup: only web addresses are opened
    const std::vector<std::pair<const char*, bool>> links{
        {"https://example.com/a?b=1^^Title^Description", true},
        {"http://example.com/^^T^D", true},
        {"file:///etc/passwd^^T^D", false},
        {"javascript:alert(1)^^T^D", false},
        {"-https://example.com^^T^D", false},
        {"https://example.com^T^D", false},  // three pieces
    };
    for (const auto& [content, opens] : links) {
        SCOPED_TRACE(content);
        frame.opened.clear();
        m[6]->content = content;
        ClickBubble(WxBubbleOfMessage(m[6]), L"clicklink");
        EXPECT_EQ(frame.opened.size(), opens ? 1u : 0u);
        if (opens) {
            EXPECT_EQ(frame.opened[0], L"link " + Utf8ToWide(WxLinkAddress(content)));
        }
    }
}

// 120 text messages with 20 to 29 hidden leave 110 visible, giving pages of 50, 50 and 10.
TEST_F(chat_pages_wx_chat, PagesOfFiftyVisibleMessages)
{
    ChatFrame& frame = OpenWxChats();
    // Alice's chat made 120 text messages long, 10 of the first 60 hidden by a search
    WxChatRecord* chat = ChatOfRow(0);
    std::vector<WxMessageRecord> built(120);
    for (std::size_t i = 0; i < built.size(); ++i) {
        built[i] = *chat->firstMessage;
        built[i].type = 1;
        built[i].content = "line";
        built[i].flags = i >= 20 && i < 30 ? WxFlagHidden : 0;
        built[i].next = i + 1 < built.size() ? &built[i + 1] : nullptr;
    }
    chat->firstMessage = &built.front();
    chat->lastMessage = &built.back();
    chat->messageCount = 120;
    SelectChat(0);
    ASSERT_EQ(frame.GetWxChatPageCount(), 3);
    // Previous on page 1 and next on the last page leave the page as it is.
    Click(L"btnGoPrevPage_WxChat");
    EXPECT_EQ(frame.GetWxChatPage(), 1);
    Click(L"btnGoNextPage_WxChat");
    EXPECT_EQ(frame.GetWxChatPage(), 2);
    // page 2 starts right after the 50th visible message
    EXPECT_EQ(List(L"listWXChatContent")->GetItemAt(0)->GetTag(), reinterpret_cast<UINT_PTR>(&built[60]));
    Click(L"btnGoLastPage_WxChat");
    EXPECT_EQ(frame.GetWxChatPage(), 3);
    // The last page's 10 messages make 20 rows.
    EXPECT_EQ(List(L"listWXChatContent")->GetCount(), 20);
    Click(L"btnGoNextPage_WxChat");
    EXPECT_EQ(frame.GetWxChatPage(), 3);
    Click(L"btnGoFirstPage_WxChat");
    EXPECT_EQ(frame.GetWxChatPage(), 1);
    // Row 40 is the time line of message 20, one of the hidden ones.
    EXPECT_FALSE(List(L"listWXChatContent")->GetItemAt(40)->IsSelfVisible()) << "hidden rows laid out hidden";

    CControlUI* box = Find(L"editSearch_Page_WxChat");
    struct Typed {
        const wchar_t* text;
        bool balloon;
        int page;
    };
    // Each entry is the text typed, whether the tip balloon shows, and the page after it.
    // Out-of-range and non-numeric entries clear the box and keep the page.
    const std::vector<Typed> typed{{L"7", true, 1}, {L"-3", false, 1}, {L"0", true, 1}, {L"", false, 1},
                                   {L"abc", true, 1}, {L"2", false, 2}, {L"12", true, 2}, {L" 3x", false, 3}};
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.text);
        box->SetText(t.text);
        frame.m_pm.SendNotify(box, L"textchanged");
        test::PumpPending();
        ASSERT_NE(frame.GetPageTip(), nullptr);
        EXPECT_EQ(frame.GetPageTip()->active, t.balloon ? 1 : 0);
        EXPECT_EQ(frame.GetWxChatPage(), t.page);
        if (t.balloon) {
            EXPECT_EQ(box->GetText(), L"");
            // The balloon names the valid range, 1 to 3.
            EXPECT_EQ(frame.GetPageTip()->Window()->GetText(),
                      FormatWithArguments(LoadLangString(L"PageError", L"Message"), {1, 3}));
        }
    }
    // re-texting after a language change keeps the page
    frame.RetextWxChatPage();
    EXPECT_EQ(Find(L"txtPageNum_WxChat")->GetText(), FormatWithArguments(Ui(L"PageText"), {3, 3}));
    // a refresh that hides the selected chat clears the conversation and shows the empty text
    for (int i = 0; i < List(L"listFriend_WxChat")->GetCount(); ++i) ChatOfRow(i)->flags |= WxFlagHidden;
    // Without WeChat chats in the results mask, RefreshWxChatList would return at once.
    MainFrameProbe::SetResultsMask(frame, DataTypeWxChat);
    frame.RefreshWxChatList(true);
    EXPECT_TRUE(Shown(L"LayoutWxChat_EmptyText"));
    chat->flags &= static_cast<std::uint8_t>(~WxFlagHidden);
    frame.RefreshWxChatList(true);
    EXPECT_FALSE(Shown(L"LayoutWxChat_EmptyText"));
    EXPECT_TRUE(Shown(L"LayoutWxChat"));
}

TEST(chat_pages_wx_rules, CallsCardsAndLinks)
{
    // Per the table, "1^" gives kind 2 and the rest kind 3. A zero, missing or negative duration
    // shows CallFormat1. 125 seconds reads 0, 2, 5; 400000 seconds is 111 hours, 6 minutes, 40
    // seconds, shown as 99, 6, 40.
    const std::vector<std::tuple<const char*, int, std::wstring>> calls{
        {"1^125", 2, FormatWithArguments(Ui(L"CallFormat3"), {0, 2, 5})},
        {"0^0", 3, Ui(L"CallFormat1")},
        {"", 3, Ui(L"CallFormat1")},
        {"1", 3, Ui(L"CallFormat1")},
        {"0^400000", 3, FormatWithArguments(Ui(L"CallFormat3"), {99, 6, 40})},
        {"1^-5", 2, Ui(L"CallFormat1")},  // a negative duration: a call without one
    };
    for (const auto& [content, kind, text] : calls) {
        SCOPED_TRACE(content);
        const WxCall call = WxCallOf(content);
        EXPECT_EQ(call.messageKind, kind);
        EXPECT_EQ(call.text, text);
    }
    WxMessageRecord card{};
    card.type = 42;
    // A card of two pieces: kind 6, an empty name over an empty alias, and no image address, so no
    // picture is fetched.
    card.content = "alias^Name";  // two pieces: nothing of them shown
    const WxBubble bubble = WxBubbleOf(card, "/folder");
    EXPECT_EQ(bubble.messageKind, 6);
    EXPECT_EQ(bubble.text, L"\n" + FormatWithArguments(Ui(L"BcardFormat"), {L""}));
    EXPECT_EQ(bubble.imageAddress, "");
    WxMessageRecord other{};
    other.type = 10001;
    // Type 10001 gets no bubble.
    EXPECT_FALSE(WxBubbleOf(other, "/folder").shown) << "only the time line";
}

}  // namespace
}  // namespace mainframe_test
