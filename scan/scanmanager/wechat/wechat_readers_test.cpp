// The readers of what WeChat stores as protobuf blobs and XML, and the message contents made
// from them: their values, and damaged copies of them (every prefix, every byte changed)
// read without a read outside the bytes (this test also runs under the sanitizers).
#include <gtest/gtest.h>

#include "scan/scanmanager/core/protobuf_reader.h"
#include "scan/scanmanager/core/protobuf_test_support.h"
#include "scan/scanmanager/wechat/wechat_blobs.h"
#include "scan/scanmanager/wechat/wechat_message_content.h"
#include "scan/scanmanager/wechat/wechat_xml.h"

namespace {

using protobuf_writer::Field;
using protobuf_writer::VarintField;

// Views the string's bytes without copying, so the string must outlive the returned view.
BlobBytes Bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Runs the reader over every prefix of the input and over copies with one byte changed.
template <class Read>
void ReadDamagedCopies(const std::string& input, Read read)
{
    // Runs from the empty prefix up to the whole input.
    for (std::size_t length = 0; length <= input.size(); ++length) read(input.substr(0, length));
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Each position is tried with five values: the two extremes, the bytes on either side of
        // the varint continuation bit, and the original byte with its lowest bit flipped.
        for (const int value : {0x00, 0x7F, 0x80, 0xFF, (static_cast<unsigned char>(input[i]) ^ 0x01)}) {
            std::string copy = input;
            copy[i] = static_cast<char>(value);
            read(copy);
        }
    }
}

// A varint field before the strings and a nested field 8 after them must be skipped. Fields 1, 2
// and 3 give nickname, alias and remark.
const std::string kRemark = VarintField(7, 300) + Field(1, "Alice") + Field(2, "alice88") + Field(3, "Ali") +
                            Field(8, Field(1, "tag"));
// The contact sits two messages deep; fields 1, 4, 6 and 14 give user name, nickname, display name
// and head address, and the varint fields are skipped.
const std::string kSession =
    Field(1, Field(1, Field(1, "wxid_ghost") + VarintField(2, 1) + Field(4, "Ghost") + Field(6, "Ghosty") +
                          Field(14, "http://wx.qlogo.cn/mmhead/ghost/132")) +
                 Field(2, VarintField(2, 12)));
// Three members, the second with an empty user name, which the reader leaves out.
const std::string kRoom = "<RoomData><Member UserName=\"wxid_a\"><DisplayName>A</DisplayName></Member>"
                          "<Member UserName=\"\"/><Member UserName=\"wxid_b\"/></RoomData>";

TEST(scan_wechat_readers, BlobFieldsByNumber)
{
    const WxRemarkBlob remark = ReadContactRemark(Bytes(kRemark));
    EXPECT_EQ(remark.nickname, "Alice");
    EXPECT_EQ(remark.alias, "alice88");
    EXPECT_EQ(remark.remark, "Ali");
    // Field 2 wins over field 3 when both are present; field 3 is used only when alone.
    EXPECT_EQ(ReadHeadImageAddress(Bytes(Field(3, "hd") + Field(2, "plain"))), "plain");
    EXPECT_EQ(ReadHeadImageAddress(Bytes(Field(3, "hd"))), "hd");
    // The room XML is field 6; field 1 before it is skipped.
    EXPECT_EQ(ReadChatRoomXml(Bytes(Field(1, "x") + Field(6, kRoom))), kRoom);
    const WxSessionFile session = ReadSessionFile(Bytes(kSession));
    EXPECT_EQ(session.userName, "wxid_ghost");
    EXPECT_EQ(session.nickname, "Ghost");
    EXPECT_EQ(session.displayName, "Ghosty");
    EXPECT_EQ(session.headImageAddress, "http://wx.qlogo.cn/mmhead/ghost/132");
    // a length past the end, a group wire type: nothing after the damage
    EXPECT_EQ(ReadContactRemark(Bytes(Field(1, "ok") + "\x12\x7F" "short")).alias, "");
    // 0x13 is field 2 with the start-group wire type: reading stops there, yet the nickname read
    // before it is kept.
    EXPECT_EQ(ReadContactRemark(Bytes(Field(1, "ok") + "\x13" + Field(2, "x"))).nickname, "ok");
    EXPECT_EQ(ReadContactRemark(Bytes(Field(1, "ok") + "\x13" + Field(2, "x"))).alias, "");
}

TEST(scan_wechat_readers, DamagedBlobsStayInsideTheirBytes)
{
    ReadDamagedCopies(kRemark, [](const std::string& copy) {
        const WxRemarkBlob remark = ReadContactRemark(Bytes(copy));
        for (std::string_view text : {remark.nickname, remark.alias, remark.remark}) {
            // Each text must be empty or lie wholly inside the damaged copy's bytes.
            EXPECT_TRUE(text.empty() || (text.data() >= copy.data() && text.data() + text.size() <= copy.data() + copy.size()));
        }
    });
    // Only the absence of an out-of-bounds read is checked here, which the sanitizers report.
    ReadDamagedCopies(kSession, [](const std::string& copy) { ReadSessionFile(Bytes(copy)); });
    ReadDamagedCopies(Field(6, kRoom), [](const std::string& copy) { ReadRoomMembers(ReadChatRoomXml(Bytes(copy))); });
    // varints that never end
    EXPECT_EQ(ProtobufText(Bytes(std::string(20, '\xFF')), {1}), "");
}

TEST(scan_wechat_readers, XmlOfMembersAndMessages)
{
    const auto members = ReadRoomMembers(kRoom);
    // Two, not three: the member with an empty UserName is left out.
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].userName, "wxid_a");
    EXPECT_EQ(members[0].displayName, "A");
    EXPECT_EQ(members[1].userName, "wxid_b");
    // The alias element is found past a sibling element.
    EXPECT_EQ(ReadAliasElement("<msg><x/><alias>erin_e</alias></msg>"), "erin_e");
    EXPECT_EQ(ReadAliasElement("garbage <"), "");
    const auto app = ReadAppMessage("<msg><appmsg appid=\"\"><title>T</title><des>D</des><url>U</url><type>6</type>"
                                    "<appattach><fileext>pdf</fileext></appattach></appmsg></msg>");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->type, 6);
    EXPECT_EQ(app->fileExtension, "pdf");
    // XML without an appmsg element gives nullopt.
    EXPECT_FALSE(ReadAppMessage("<msg><img/></msg>"));
    const auto call =
        ReadCallMessage("<voipmsg><VoIPBubbleMsg><msg><![CDATA[Duration 00:27]]></msg></VoIPBubbleMsg></voipmsg>");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->text, "Duration 00:27");
    EXPECT_FALSE(ReadCallMessage("<msg><img/></msg>"));
    // an entity of the document type stays text, never what it names; nothing over the
    // size limit is parsed
    EXPECT_EQ(ReadAliasElement("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a><alias>&e;</alias></a>"),
              "&e;");
    // The padding is 5u << 20 = 5,242,880 bytes.
    EXPECT_TRUE(ReadRoomMembers("<RoomData><Member UserName=\"x\"/>" + std::string(5u << 20, ' ') + "</RoomData>")
                    .empty());
    ReadDamagedCopies(kRoom, [](const std::string& copy) { ReadRoomMembers(copy); });
}

TEST(scan_wechat_readers, MessageContentsAndTheirEdges)
{
    struct Case {
        std::int64_t type;
        std::string message;
        bool groupIn;
        std::int32_t wantType;
        std::string wantContent;
        std::string wantSender;
    };
    // Each case runs with local id 7 and table hash "h", hence paths such as "Img/h/7".
    const std::vector<Case> cases{
        {1, "wxid_a:\nhello", true, 1, "hello", "wxid_a"},
        {1, "wxid_a:\nhello", false, 1, "wxid_a:\nhello", ""},  // outgoing or one-to-one: no prefix
        {1, "two words:\nhello", true, 1, "two words:\nhello", ""},
        {1, std::string(80, 'a') + ":\nhi", true, 1, std::string(80, 'a') + ":\nhi", ""},
        {3, "wxid_a:\n<msg/>", true, 3, "Img/h/7", "wxid_a"},
        {42, "<msg username=\"u\" nickname=\"n^1\"/>", false, 42, "u^n1^", ""},
        {42, "<msg username=\"u\" alias=\"a\" nickname=\"n\" bigheadimgurl=\"http://h/big\" smallheadimgurl=\"http://h/0\"/>",
         false, 42, "a^n^http://h/0", ""},
        {42, "<msg username=\"u\" bigheadimgurl=\"http://h/big\"/>", false, 42, "u^^http://h/big", ""},
        {42, "not xml", false, 42, "^^", ""},
        {48, "<msg><location x=\"1.5\" y=\"2.5\"/></msg>", false, 48, "1.5,2.5", ""},
        {49, "<msg><appmsg><type>6</type><appattach><fileext>tar.gz</fileext></appattach></appmsg></msg>", false,
         100002, "OpenData/h/7", ""},
        {49, "<msg><appmsg><title>T^1</title><des>D</des><url>https://x/?a^b</url><thumburl>http://p/1</thumburl>"
             "<type>5</type></appmsg></msg>", false, 49, "https://x/?ab^http://p/1^T1^D", ""},
        {49, "<msg><appmsg><title>T</title><type>5</type></appmsg></msg>", false, 49, "^^T^", ""},
        {49, "plain text", false, 49, "plain text", ""},
        {50, "<voipmsg><VoIPBubbleMsg><msg>Call canceled</msg></VoIPBubbleMsg></voipmsg>", false, 50, "0^0", ""},
        {50, "<voipinvitemsg><invitetype>0</invitetype></voipinvitemsg><voipmsg type=\"VoIPBubbleMsg\"><VoIPBubbleMsg>"
             "<msg>Duration 00:27</msg><room_type>1</room_type></VoIPBubbleMsg></voipmsg>", false, 50, "1^27", ""},
        {50, "<voipinvitemsg><invitetype>1</invitetype></voipinvitemsg><voipmsg type=\"VoIPBubbleMsg\"><VoIPBubbleMsg>"
             "<msg>Duration 1:02:03</msg></VoIPBubbleMsg></voipmsg>", false, 50, "0^3723", ""},
        {50, "<voipmsg><VoIPBubbleMsg><msg>Duration 00:05</msg><room_type>0</room_type></VoIPBubbleMsg></voipmsg>", false,
         50, "1^5", ""},
        {50, "Duration 00:09", false, 50, "0^9", ""},  // no XML: the text alone
        {1LL << 40, "x", false, 0, "x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const WxRowContent row = WxContentOf(c.type, c.message, 7, "h", c.groupIn);
        EXPECT_EQ(row.type, c.wantType);
        EXPECT_EQ(row.Content(), c.wantContent);
        EXPECT_EQ(row.sender, c.wantSender);
    }
    const std::vector<std::pair<std::string, long>> calls{
        {"Duration 01:15", 75}, {"通话时长 1:02:03", 3723}, {"Call canceled", 0}, {"12", 0}, {"00:05  ", 5}, {"", 0}};
    for (const auto& [text, seconds] : calls) EXPECT_EQ(WxCallSeconds(text), seconds) << text;
}

}  // namespace
