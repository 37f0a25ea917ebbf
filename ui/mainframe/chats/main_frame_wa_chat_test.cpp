// The WhatsApp chat page headless through its control tree: the chats of a real scan of the
// repository's WhatsApp fixture (one picture with a ".thumb" in the backup, one without),
// their conversation, the bubbles' clicks, the paging and the refresh.
#include <filesystem>

#include "foundation/text/format_arguments.h"
#include "ui/lists/thumb_element.h"
#include "ui/mainframe/chats/tests/wa_chat_fixture.h"

namespace mainframe_test {
namespace {

using chat_pages_wa = WaChatTest;

TEST_F(chat_pages_wa, RealScanListsItsChatsAndFilesThem)
{
    ChatFrame& frame = OpenChats(true);
    frame.OnScanResult(DataTypeWaChat, FirstChat());
    CListUI* list = List(L"listFriend_WaChat");
    ASSERT_EQ(list->GetCount(), 5);
    const std::vector<std::pair<std::wstring, int>> expected{{L"Our Test Group", 3}, {L"Med Report Review", 2},
                                                             {L"Med Report 2", 2}, {L"Working Group", 3},
                                                             {L"This Is DFIR Two", 24}};
    for (int i = 0; i < 5; ++i) {
        auto* row = dynamic_cast<CListThumbElementUI*>(list->GetItemAt(i));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetText(), expected[i].first);
        EXPECT_EQ(row->rightSubText, FormatWithArguments(Ui(L"TotalText"), {expected[i].second}));
        EXPECT_EQ(row->rowStyle, CListThumbElementUI::kWaChat);
        EXPECT_EQ(row->GetFixedHeight(), 50);
        EXPECT_TRUE(row->ticked);
        EXPECT_EQ(row->textColor, 0xFF444444u);
        EXPECT_EQ(row->rightText.size(), 10u) << "a date";
        EXPECT_EQ(m_log->filed[DataTypeWaChat][i], reinterpret_cast<void*>(row->GetTag()));
        EXPECT_EQ(reinterpret_cast<WaChatRecord*>(row->GetTag())->checked, 1);
    }
    // the group chats end with notices and the person's chat with a location: no preview
    EXPECT_EQ(dynamic_cast<CListThumbElementUI*>(list->GetItemAt(4))->subText, L"");
    EXPECT_EQ(frame.GetChatTypeCount(DataTypeWaChat), 34);
}

TEST_F(chat_pages_wa, ConversationOfTheRealChatWithEveryKindItHolds)
{
    ChatFrame& frame = OpenChats();
    frame.OnScanResult(DataTypeWaChat, FirstChat());
    Select(4);
    WaChatRecord* chat = reinterpret_cast<WaChatRecord*>(List(L"listFriend_WaChat")->GetItemAt(4)->GetTag());
    ASSERT_EQ(frame.GetShownWaChat(), chat);
    EXPECT_EQ(Find(L"txtcurrentName_WaChat")->GetText(), L"This Is DFIR Two");
    EXPECT_EQ(Find(L"txtTotal_WaChat")->GetText(), FormatWithArguments(Ui(L"CurWxChatTotal"), {24}));
    EXPECT_EQ(Find(L"txtPageNum_WaChat")->GetText(), FormatWithArguments(Ui(L"PageText"), {1, 1}));
    const std::vector<WaMessageRecord*> messages = MessagesOf(chat);
    // a time line and a bubble for each message: all its kinds have one
    ASSERT_EQ(List(L"listWAChatContent")->GetCount(), 48);
    EXPECT_EQ(Bubble(0)->bubbleType, CListSMSElementUI::kTimeLine);
    EXPECT_EQ(Bubble(0)->GetFixedHeight(), 20);
    EXPECT_EQ(Bubble(1)->bubbleType, CListSMSElementUI::kCentredLine);  // the opening notice
    // sent text: no header; received: the sender's name
    CListSMSElementUI* sent = BubbleOf(messages[1]);
    EXPECT_EQ(sent->bubbleType, CListSMSElementUI::kOwnSide);
    EXPECT_EQ(sent->headerText, L"");
    EXPECT_EQ(sent->GetText(), L"I’m here!");
    EXPECT_EQ(sent->GetFixedHeight(), 54);
    EXPECT_EQ(sent->notifyVariant, 1);
    EXPECT_EQ(sent->avatarPath, L"123");
    EXPECT_EQ(BubbleOf(messages[2])->headerText, L"This Is DFIR Two");
    // the picture with a ".thumb": 800 x 400 shown 260 x 130
    CListSMSElementUI* picture = BubbleOf(messages[10]);
    EXPECT_EQ(picture->messageKind, 9);
    EXPECT_TRUE(picture->picturePath.ends_with(L".thumb") || picture->picturePath.find(L"/") != std::wstring::npos);
    EXPECT_EQ(picture->GetFixedHeight(), 154);
    EXPECT_EQ(picture->bubbleWidth, 272);
    // the one without: the broken picture at 120 x 100
    CListSMSElementUI* broken = BubbleOf(messages[12]);
    EXPECT_EQ(broken->picturePath, L"../default/icon/broken_file.png");
    EXPECT_EQ(broken->GetFixedHeight(), 124);
    EXPECT_EQ(broken->bubbleWidth, 132);
    // the voice call and the video call, read as the export reads them
    EXPECT_EQ(BubbleOf(messages[14])->messageKind, 3);
    EXPECT_EQ(BubbleOf(messages[14])->GetText(), Ui(L"CallAudio"));
    EXPECT_EQ(BubbleOf(messages[17])->messageKind, 2);
    EXPECT_EQ(BubbleOf(messages[17])->GetText(), Ui(L"CallVideo"));
    // a location
    EXPECT_EQ(BubbleOf(messages.back())->messageKind, 5);
    EXPECT_EQ(BubbleOf(messages.back())->GetText(), FormatWithArguments(Ui(L"PosFormat"), {Utf8ToWide(messages.back()->location)}));
}

// Received texts in a group of the fixture, whose members have no names, and in chats whose
// partner has none.
class chat_pages_wa_senders : public WaChatTest {
protected:
    std::string FixtureChanges() const override
    {
        return "INSERT INTO ZWACHATSESSION (Z_PK, Z_ENT, Z_OPT, ZSESSIONTYPE, ZCONTACTJID, ZPARTNERNAME) VALUES"
               " (6, 4, 1, 0, '15550002@s.whatsapp.net', NULL), (7, 4, 1, 0, '15550003@s.whatsapp.net', NULL);"
               "INSERT INTO ZWAPROFILEPUSHNAME (Z_PK, Z_ENT, Z_OPT, ZJID, ZPUSHNAME) VALUES"
               " (2, 13, 1, '15550002@s.whatsapp.net', 'Pushy');"
               "INSERT INTO ZWAGROUPMEMBER (Z_PK, Z_ENT, Z_OPT, ZCHATSESSION, ZFIRSTNAME, ZMEMBERJID) VALUES"
               " (9, 6, 1, 4, 'Dave', '15550004@s.whatsapp.net');"
               "INSERT INTO ZWAMESSAGE (Z_PK, Z_ENT, Z_OPT, ZCHATSESSION, ZISFROMME, ZMESSAGETYPE, ZMESSAGEDATE,"
               " ZFROMJID, ZTEXT, ZGROUPMEMBER) VALUES"
               " (40, 9, 1, 4, 0, 0, 680620400, '120363024323946819@g.us', 'from a member', 2),"
               " (41, 9, 1, 4, 0, 0, 680620401, '120363024323946819@g.us', 'from a lid member', 6),"
               " (42, 9, 1, 4, 0, 0, 680620402, '120363024323946819@g.us', 'from Dave', 9),"
               " (43, 9, 1, 5, 0, 0, 704737900, '205690463334636@lid', 'partner by another id', NULL),"
               " (44, 9, 1, 6, 0, 0, 680620403, '15550002@s.whatsapp.net', 'unnamed partner', NULL),"
               " (45, 9, 1, 7, 0, 0, 680620404, '15550003@s.whatsapp.net', 'nameless partner', NULL);";
    }
    // The header of the bubble that shows the text in the shown conversation; "?" when none.
    std::wstring SenderOf(const std::wstring& text)
    {
        CListUI* list = List(L"listWAChatContent");
        for (int i = 0; i < list->GetCount(); ++i) {
            auto* row = dynamic_cast<CListSMSElementUI*>(list->GetItemAt(i));
            if (row != nullptr && row->bubbleType != CListSMSElementUI::kTimeLine && row->GetText() == text)
                return row->headerText;
        }
        return L"?";
    }
};

TEST_F(chat_pages_wa_senders, EveryReceivedBubbleNamesItsSender)
{
    ChatFrame& frame = OpenChats();
    frame.OnScanResult(DataTypeWaChat, FirstChat());
    ASSERT_EQ(List(L"listFriend_WaChat")->GetCount(), 7);
    struct Case {
        int chat;
        std::wstring text, sender;
    };
    const Case cases[] = {
        {3, L"from a member", L"19195794674"},
        {3, L"from a lid member", L"205690463334636@lid"},
        {3, L"from Dave", L"Dave"},
        {4, L"Awesome. You had some chat history, eh?", L"This Is DFIR Two"},
        {4, L"partner by another id", L"This Is DFIR Two"},
        {5, L"unnamed partner", L"Pushy"},
        {6, L"nameless partner", L"15550003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Select(c.chat);
        EXPECT_EQ(SenderOf(c.text), c.sender);
    }
}

TEST_F(chat_pages_wa, BubbleClicksOpenWhatTheBackupHolds)
{
    ChatFrame& frame = OpenChats();
    WaChatRecord* chat = FirstChat();
    while (chat->next != nullptr) chat = chat->next;
    std::vector<WaMessageRecord*> messages = MessagesOf(chat);
    // a picture only its ".thumb" of which is in the backup
    messages[12]->mediaPath = "Media/only/thumb.jpg";
    m_media.backup.AddBytes(10, kWhatsAppFolder + "Message/Media/only/thumb.thumb", TestPngBytes(20, 20));
    // in the backup but gone from the disk
    messages[13]->kind = 1;
    messages[13]->mediaPath = "Media/gone.jpg";
    const std::string gone = m_media.backup.AddBytes(10, kWhatsAppFolder + "Message/Media/gone.jpg", "x");
    std::filesystem::remove(m_media.backup.Folder() + gone);
    // a video, a voice note and a file that are there, and a file that is not
    messages[2]->kind = 2;
    messages[2]->mediaPath = "Media/v.mp4";
    const std::string video = m_media.backup.AddBytes(10, kWhatsAppFolder + "Message/Media/v.mp4", "video");
    messages[3]->kind = 3;
    messages[3]->mediaPath = "Media/a.opus";
    const std::string voice = m_media.backup.AddBytes(10, kWhatsAppFolder + "Message/Media/a.opus", "voice");
    messages[4]->kind = 8;
    messages[4]->mediaPath = "Media/doc.pdf";
    m_media.backup.AddBytes(10, kWhatsAppFolder + "Message/Media/doc.pdf", "pdf");
    messages[5]->kind = 8;
    messages[5]->mediaPath = "Media/missing.pdf";
    frame.OnScanResult(DataTypeWaChat, FirstChat());
    Select(4);

    BoxAnswerer boxes;
    const std::wstring folder = Utf8ToWide(m_media.backup.Folder());
    ClickBubble(BubbleOf(messages[10]), L"clickpic2");  // the full picture
    ClickBubble(BubbleOf(messages[12]), L"clickpic2");  // its ".thumb" only
    ClickBubble(BubbleOf(messages[2]), L"clickvideo2");
    ClickBubble(BubbleOf(messages[3]), L"clickvoice2");
    ClickBubble(BubbleOf(messages[4]), L"clickfile2");  // there: nothing visible
    ASSERT_EQ(frame.opened.size(), 4u);
    EXPECT_TRUE(frame.opened[0].starts_with(L"picture " + folder));
    EXPECT_TRUE(frame.opened[1].starts_with(L"picture " + folder));
    EXPECT_NE(frame.opened[0], frame.opened[1]);
    EXPECT_EQ(frame.opened[2], L"mp4 " + folder + Utf8ToWide(video));
    EXPECT_EQ(frame.opened[3], L"mp3 " + folder + Utf8ToWide(voice));
    EXPECT_TRUE(boxes.Texts().empty());

    ClickBubble(BubbleOf(messages[13]), L"clickpic2");   // gone from the disk: no thumbnail tried
    ClickBubble(BubbleOf(messages[5]), L"clickfile2");   // not in the backup
    ASSERT_TRUE(PumpUntil([&] { return boxes.Texts().size() == 2; }));
    for (const std::wstring& text : boxes.Texts()) EXPECT_EQ(text, LoadLangString(L"FileIsNoExists", L"Message"));
    EXPECT_EQ(frame.opened.size(), 4u);
}

TEST_F(chat_pages_wa, PagingButtonsPageBoxAndBalloon)
{
    ChatFrame& frame = OpenChats();
    BuiltChat built(250);
    frame.OnScanResult(DataTypeWaChat, &built.chat);
    Select(0);
    ASSERT_EQ(frame.GetWaChatPageCount(), 5);
    auto visibleRows = [&] { return List(L"listWAChatContent")->GetCount(); };
    EXPECT_EQ(visibleRows(), 100);
    Click(L"btnGoPrevPage_WaChat");
    EXPECT_EQ(frame.GetWaChatPage(), 1);
    Click(L"btnGoNextPage_WaChat");
    EXPECT_EQ(frame.GetWaChatPage(), 2);
    EXPECT_EQ(Bubble(0)->GetTag(), reinterpret_cast<UINT_PTR>(&built.messages[50]));
    Click(L"btnGoLastPage_WaChat");
    EXPECT_EQ(frame.GetWaChatPage(), 5);
    EXPECT_EQ(Find(L"txtPageNum_WaChat")->GetText(), FormatWithArguments(Ui(L"PageText"), {5, 5}));
    Click(L"btnGoNextPage_WaChat");
    EXPECT_EQ(frame.GetWaChatPage(), 5);
    Click(L"btnGoFirstPage_WaChat");
    EXPECT_EQ(frame.GetWaChatPage(), 1);

    CControlUI* box = Find(L"editSearch_Page_WaChat");
    auto type = [&](const wchar_t* text) {
        box->SetText(text);
        frame.m_pm.SendNotify(box, L"textchanged");
        test::PumpPending();
    };
    type(L"7");
    EXPECT_EQ(box->GetText(), L"");
    ASSERT_NE(frame.GetPageTip(), nullptr);
    EXPECT_EQ(frame.GetPageTip()->active, 1);
    EXPECT_EQ(frame.GetPageTip()->Window()->GetText(), FormatWithArguments(LoadLangString(L"PageError", L"Message"), {1, 5}));
    type(L"-3");
    EXPECT_EQ(frame.GetPageTip()->active, 0);
    EXPECT_EQ(frame.GetWaChatPage(), 1);
    type(L"abc");
    EXPECT_EQ(frame.GetPageTip()->active, 1);
    type(L"3");
    EXPECT_EQ(frame.GetPageTip()->active, 0);
    EXPECT_EQ(frame.GetWaChatPage(), 3);
    EXPECT_EQ(box->GetText(), L"3");  // the box keeps the typed number
    // a button builds with the reset: the box empties
    Click(L"btnGoNextPage_WaChat");
    EXPECT_EQ(box->GetText(), L"");

    // leaving the conversation: the buttons do nothing
    frame.ClearWaConversation();
    EXPECT_EQ(Find(L"txtPageNum_WaChat")->GetText(), L"");
    EXPECT_EQ(Find(L"txtTotal_WaChat")->GetText(), L"");
    EXPECT_EQ(visibleRows(), 0);
    Click(L"btnGoNextPage_WaChat");
    EXPECT_EQ(frame.GetWaChatPage(), 0);
    EXPECT_EQ(visibleRows(), 0);
}

TEST_F(chat_pages_wa, NamesKeysAndTotalsRunOnOverChains)
{
    ChatFrame& frame = OpenChats();
    BuiltChat a(3, nullptr, nullptr), b(1200, nullptr, ""), c(2, "", nullptr), empty(0, nullptr, nullptr), d(1, "Named");
    d.messages[0].time = 0;  // its date could not be read
    a.chat.next = &b.chat;
    b.chat.next = &empty.chat;
    empty.chat.next = &c.chat;
    frame.OnScanResult(DataTypeWaChat, &a.chat);
    frame.OnScanResult(DataTypeWaChat, &d.chat);
    CListUI* list = List(L"listFriend_WaChat");
    ASSERT_EQ(list->GetCount(), 4);
    const std::wstring unknown = Ui(L"Unknown");
    EXPECT_EQ(list->GetItemAt(0)->GetText(), unknown + L"1");
    EXPECT_EQ(list->GetItemAt(1)->GetText(), unknown + L"2");
    EXPECT_EQ(list->GetItemAt(2)->GetText(), unknown + L"3");
    EXPECT_EQ(list->GetItemAt(3)->GetText(), L"Named");
    EXPECT_EQ(dynamic_cast<CListThumbElementUI*>(list->GetItemAt(1))->rightSubText, Ui(L"MaxTotalText"));
    EXPECT_EQ(dynamic_cast<CListThumbElementUI*>(list->GetItemAt(0))->rightSubText, L"3 messages");
    EXPECT_EQ(dynamic_cast<CListThumbElementUI*>(list->GetItemAt(3))->rightSubText, L"1 message");
    EXPECT_EQ(dynamic_cast<CListThumbElementUI*>(list->GetItemAt(3))->rightText, L"");
    Select(3);
    ASSERT_GT(List(L"listWAChatContent")->GetCount(), 0);
    EXPECT_EQ(Bubble(0)->GetText(), L"time unknown");
    EXPECT_EQ(frame.GetChatTypeCount(DataTypeWaChat), 3 + 1200 + 2 + 1);
    // the second chain's chat is filed after the first's, never over them
    ASSERT_EQ(m_log->filed[DataTypeWaChat].size(), 4u);
    EXPECT_EQ(m_log->filed[DataTypeWaChat][3], &d.chat);
    EXPECT_EQ(m_log->filed[DataTypeWaChat][0], &a.chat);
    Select(0);
    EXPECT_EQ(Find(L"txtcurrentName_WaChat")->GetText(), unknown);
    // a new scan starts them again
    frame.ClearResultViews(DataTypeWaChat);
    frame.OnScanResult(DataTypeWaChat, &c.chat);
    EXPECT_EQ(List(L"listFriend_WaChat")->GetItemAt(0)->GetText(), unknown + L"1");
    EXPECT_EQ(frame.GetChatTypeCount(DataTypeWaChat), 2);
}

TEST_F(chat_pages_wa, RefreshAfterASearch)
{
    ChatFrame& frame = OpenChats();
    BuiltChat a(120, "Alpha"), b(3, "Beta");
    a.chat.next = &b.chat;
    frame.OnScanResult(DataTypeWaChat, &a.chat);
    // a search that found nothing
    a.chat.hidden = b.chat.hidden = 1;
    frame.RefreshWaChatList(true);
    EXPECT_FALSE(Shown(L"LayoutWaChat"));
    EXPECT_TRUE(Shown(L"LayoutWaChat_EmptyText"));
    EXPECT_EQ(frame.GetWaChatPage(), 0);
    // one that finds the selected chat: shown again from page 1, and the rows not under the empty text
    a.chat.hidden = 0;
    Select(0);
    Click(L"btnGoNextPage_WaChat");
    for (int i = 0; i < 60; ++i) a.messages[i].hidden = 1;
    frame.RefreshWaChatList(true);
    EXPECT_EQ(frame.GetWaChatPage(), 1);
    EXPECT_EQ(frame.GetWaChatPageCount(), 2);
    EXPECT_EQ(Find(L"txtTotal_WaChat")->GetText(), FormatWithArguments(Ui(L"CurWxChatTotal"), {120}));
    EXPECT_TRUE(Shown(L"LayoutWaChat"));
    EXPECT_FALSE(Shown(L"LayoutWaChat_EmptyText"));
    EXPECT_FALSE(List(L"listFriend_WaChat")->GetItemAt(1)->IsSelfVisible());
    // the first page starts with hidden messages laid out hidden
    EXPECT_FALSE(Bubble(0)->IsSelfVisible());

    // one that hides the chat shown while another stays: the side is emptied, as the
    // messages page's is, with nothing left of the chat
    b.chat.hidden = 0;
    a.chat.hidden = 1;
    frame.RefreshWaChatList(true);
    EXPECT_TRUE(Shown(L"LayoutWaChat"));
    EXPECT_EQ(List(L"listFriend_WaChat")->GetCurSel(), -1);
    EXPECT_EQ(List(L"listWAChatContent")->GetCount(), 0);
    for (const wchar_t* text : {L"txtcurrentName_WaChat", L"txtTotal_WaChat", L"txtPageNum_WaChat"})
        EXPECT_EQ(Find(text)->GetText(), L"") << WideToUtf8(text);
    EXPECT_EQ(frame.GetWaChatPage(), 0);
}

}  // namespace
}  // namespace mainframe_test
