// One WeChat database in iOS layout, scanned: its links, cards and calls as the chat export
// writes them and as the chat page's bubbles show them must name the same address, title,
// picture, duration and kind of call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/chats/wx_message_text.h"
#include "foundation/settings/process_values.h"
#include "foundation/startup/startup_sandbox.h"
#include "scan/data_type.h"
#include "scan/scanmanager/media/media_test_support.h"
#include "scan/scanmanager/wechat/wechat_scan.h"
#include "scan/scanmanager/wechat/wechat_test_support.h"
#include "ui/mainframe/chats/wx_chat_bubble.h"

namespace {

using namespace wechat_test;

// Formats that show which argument went where.
const std::vector<LanguageEntry> kTexts = {
    {L"BcardFormat", L"card of %s"}, {L"UrlFormat", L"%s <%s>"}, {L"CallFormat1", L"no answer"},
    {L"CallFormat3", L"%d:%02d:%02d"}, {L"WxTypeUrl", L"link"},   {L"WxTypeBcard", L"card"},
    {L"WxTypeCall", L"call"},
};

// The call content carries the invite type and the bubble's text in a CDATA block. In the cases
// below, invite type "0" expects kind 2 (video call) and "1" expects kind 3 (voice call).
std::string CallXml(const char* inviteType, const char* text)
{
    return std::string("<voipinvitemsg><roomid>1</roomid><invitetype>") + inviteType +
           "</invitetype></voipinvitemsg><voipmsg type=\"VoIPBubbleMsg\"><VoIPBubbleMsg><msg><![CDATA[" + text +
           "]]></msg></VoIPBubbleMsg></voipmsg>";
}

TEST(chat_pages_content, ScannedLinksCardsAndCallsReadAlikeInExportAndBubbles)
{
    // The language file is written and startup is run before LanguageId is set to 0. That way both
    // the export and the bubbles format with kTexts, whose formats show which argument went where.
    StartupSandbox sandbox;
    ASSERT_TRUE(sandbox.WriteLanguageFile("en.dat", kTexts));
    sandbox.Run();
    LanguageId = 0;

    MediaHarness harness;
    ScanTestFolder sources;
    const std::string folder = Folder("wxid_me");
    // MM.sqlite holds Kim in Friend and one chat table with five rows: a link (type 49), a card
    // (42) and three calls (50). Each row also carries its id, a time and whether it is outgoing.
    ExecuteSql(sources.File("MM.sqlite"),
               "CREATE TABLE Friend (UsrName TEXT, NickName TEXT);"
               "INSERT INTO Friend VALUES ('wxid_kim', 'Kim');" +
                   ChatTableSql(Table("wxid_kim"),
                                {
                                    {1, 100,
                                     "<msg><appmsg appid=\"\" sdkver=\"0\"><title>Kim's page</title><des>About Kim</des>"
                                     "<type>5</type><url>https://example.com/k?x=1&amp;y=2</url>"
                                     "<thumburl>http://mmbiz.example/k.jpg</thumburl></appmsg></msg>",
                                     49, 1},
                                    {2, 101,
                                     "<msg bigheadimgurl=\"http://wx.example/d/0\" smallheadimgurl=\"http://wx.example/d/132\""
                                     " username=\"wxid_dave\" nickname=\"Dave\" alias=\"dave_w\"/>",
                                     42, 1},
                                    {3, 102, CallXml("0", "Duration 02:05"), 50, 0},
                                    {4, 103, CallXml("1", "Duration 1:00:00"), 50, 1},
                                    {5, 104, CallXml("1", "Canceled"), 50, 0},
                                }));
    // The database is registered under the account folder's DB path, and the account is added with
    // that same folder.
    harness.backup.AddDatabase(kCategory, folder + "/DB/MM.sqlite", sources.File("MM.sqlite"));
    const WxAccountRecord& account = harness.backup.AddWxAccount(0, folder, "wxid_me", "Me");
    MediaScan scan = harness.Scan(DataTypeWxChat);
    ASSERT_TRUE(ScanWeChatAccount(account, scan).ok());
    const auto chats = harness.bench.sink.Records<WxChatRecord>(DataTypeWxChat);
    // Exactly one chat is expected, the one with Kim.
    ASSERT_EQ(chats.size(), 1u);

    struct Expected {
        std::int32_t type;
        std::wstring exported;  // the export's body
        std::wstring shown;     // the bubble's text
        int kind;               // the bubble's kind: 7 link, 6 card, 2 video call, 3 voice call
        std::string image;      // the picture the bubble fetches
        std::string address;    // what a click on the bubble opens
        std::wstring description;
    };
    // The link's &amp; must read as & in both the export and the address. The link bubble shows
    // only the title, while the export joins title and address through UrlFormat. "Duration 02:05"
    // becomes 0:02:05 through CallFormat3, and "Canceled" becomes CallFormat1.
    const std::vector<Expected> expected{
        {49, L"Kim's page <https://example.com/k?x=1&y=2>", L"Kim's page", 7, "http://mmbiz.example/k.jpg",
         "https://example.com/k?x=1&y=2", L"About Kim"},
        {42, L"Dave\ncard of dave_w", L"Dave\ncard of dave_w", 6, "http://wx.example/d/132", "", L""},
        {50, L"0:02:05", L"0:02:05", 2, "", "", L""},
        {50, L"1:00:00", L"1:00:00", 3, "", "", L""},
        {50, L"no answer", L"no answer", 3, "", "", L""},
    };
    const WxChatTexts texts = WxChatTexts::Load();
    std::size_t i = 0;
    // Messages are walked through next in the order the scan produced them. i counts them, so an
    // extra message fails the ASSERT_LT and a missing one fails the final count.
    for (const WxMessageRecord* message = chats[0]->firstMessage; message != nullptr; message = message->next, ++i) {
        ASSERT_LT(i, expected.size());
        const Expected& e = expected[i];
        SCOPED_TRACE(message->content);
        EXPECT_EQ(message->type, e.type);
        EXPECT_EQ(WxContentBody(message->type, message->content, texts), e.exported);
        const WxBubble bubble = WxBubbleOf(*message, folder);
        EXPECT_TRUE(bubble.shown);
        EXPECT_EQ(bubble.text, e.shown);
        EXPECT_EQ(bubble.messageKind, e.kind);
        EXPECT_EQ(bubble.imageAddress, e.image);
        EXPECT_EQ(bubble.linkDescription, e.description);
        // WxLinkAddress reads the content alone and gives an empty address for the card and the
        // calls.
        EXPECT_EQ(WxLinkAddress(message->content), e.address);
    }
    EXPECT_EQ(i, expected.size());
}

}  // namespace
