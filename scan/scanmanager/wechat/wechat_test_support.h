// Test support for WeChat: two accounts built the way WeChat lays them out in its container.
// The first (index 0) is a newer one: WCDB_Contact.sqlite with protobuf blobs, "Chat_"
// tables in MM.sqlite and message_1.sqlite, session.db and a session file, and attachment
// files (a SILK voice note among them). The second (index 1) is an older one with its
// contacts in MM.sqlite's Friend and Friend_Ext, and no sessions at all.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scan/scanmanager/core/fake_backup_test_support.h"
#include "scan/scanmanager/core/protobuf_test_support.h"
#include "scan/scanmanager/wechat/wechat_contact_book.h"

namespace wechat_test {

using protobuf_writer::Field;

// Folder appends the name hash straight after this path, so the container must keep its trailing
// slash.
inline const std::string kContainer = "/var/mobile/Applications/com.tencent.xin/Documents/";
// The category under which every file and database of both accounts is added to the fake backup.
inline constexpr std::uint32_t kCategory = 9;

inline std::string Folder(const std::string& owner) { return kContainer + WxNameHash(owner); }
// The decoy tables in AddNewerAccount differ from this form only by upper case or by length.
inline std::string Table(const std::string& userName) { return "Chat_" + WxNameHash(userName); }

// An SQL blob literal.
inline std::string Blob(const std::string& bytes)
{
    // Two uppercase hex digits per byte, high nibble first: the bytes 0x01 0xFF become X'01FF'.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string literal = "X'";
    // Iterating as unsigned char keeps bytes above 0x7F at shifts of 8 to 15 instead of a negative
    // index.
    for (const unsigned char byte : bytes) {
        literal += kDigits[byte >> 4];
        literal += kDigits[byte & 0x0F];
    }
    return literal + "'";
}

// An SQL text literal.
inline std::string Text(const std::string& text)
{
    std::string literal = "'";
    // Only single quotes are escaped, by doubling: it's becomes 'it''s'.
    for (char c : text) literal += c == '\'' ? std::string("''") : std::string(1, c);
    return literal + "'";
}

struct Row {
    int id;
    std::int64_t time;
    std::string message;
    int type;
    int des;  // 0 sent, 1 received
};

inline std::string ChatTableSql(const std::string& table, const std::vector<Row>& rows)
{
    // Each insert sets only MesLocalID, CreateTime, Message, Type and Des, so every other column
    // takes the default declared here.
    std::string sql = "CREATE TABLE \"" + table + "\" (TableVer INTEGER DEFAULT 1, MesLocalID INTEGER PRIMARY KEY"
                      " AUTOINCREMENT, MesSvrID INTEGER DEFAULT 0, CreateTime INTEGER DEFAULT 0, Message TEXT,"
                      " Status INTEGER DEFAULT 0, ImgStatus INTEGER DEFAULT 0, Type INTEGER, Des INTEGER);";
    for (const Row& row : rows) {
        // Ids are written explicitly so that attachment files named after them, such as "2.pic",
        // stay tied to their rows.
        sql += "INSERT INTO \"" + table + "\" (MesLocalID, CreateTime, Message, Type, Des) VALUES (" +
               std::to_string(row.id) + ", " + std::to_string(row.time) + ", " + Text(row.message) + ", " +
               std::to_string(row.type) + ", " + std::to_string(row.des) + ");";
    }
    return sql;
}

inline std::string ReadTestData(const std::string& name)
{
    // A file that does not open yields an empty string rather than an error.
    std::ifstream in(std::string(TESSALY_TESTDATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The messages of the first account's chat with Alice, one of each type.
inline std::vector<Row> AliceRows()
{
    // The ids line up with the attachment files added in AddNewerAccount: 2 has a picture in three
    // sizes, 3 a voice note, 4 a video with its thumbnail, 8 a PDF with a preview, and 9 only a
    // thumbnail. Row 13 has no file, and row 14's file extension points up out of the folder.
    return {
        {1, 1000, "hello", 1, 1},
        {2, 1001, "<msg><img length=\"1000\"/></msg>", 3, 0},
        {3, 1002, "<msg><voicemsg voicelength=\"2000\" voiceformat=\"4\"/></msg>", 34, 1},
        {4, 1003, "<msg><videomsg length=\"5000\"/></msg>", 43, 1},
        {5, 1004, "<msg username=\"wxid_dave\" nickname=\"Dave^D\" alias=\"dave_w\" province=\"X\"/>", 42, 1},
        {6, 1005, "<msg><location x=\"22.5\" y=\"114.1\" label=\"Main St 1\" poiname=\"Cafe\"/></msg>", 48, 1},
        {7, 1006, "<msg><appmsg><title>Read^this</title><des>Short</des><url>https://example.com/a</url>"
                  "<type>5</type></appmsg></msg>", 49, 1},
        {8, 1007, "<msg><appmsg><title>plan.pdf</title><type>6</type><appattach><fileext>pdf</fileext>"
                  "</appattach></appmsg></msg>", 49, 1},
        {9, 1008, "<msg><appmsg><title>Happy New Year</title><type>2001</type></appmsg></msg>", 49, 1},
        {10, 1009, "<voipmsg type=\"VoIPBubbleMsg\"><VoIPBubbleMsg><msg><![CDATA[Duration 01:15]]></msg>"
                   "</VoIPBubbleMsg></voipmsg>", 50, 0},
        {11, 1010, "<msg><emoji md5=\"abc\"/></msg>", 47, 1},
        {12, 1011, "Alice recalled a message", 10000, 1},
        {13, 1012, "<msg><videomsg/></msg>", 62, 1},
        {14, 1013, "<msg><appmsg><title>x</title><type>6</type><appattach><fileext>../../x</fileext></appattach>"
                   "</appmsg></msg>", 49, 1},
    };
}

// The first account (index 0): "wxid_owner".
inline WxAccountRecord& AddNewerAccount(FakeBackup& backup, const ScanTestFolder& sources, int index = 0)
{
    const std::string folder = Folder("wxid_owner");
    // The member list goes in as field 6 of the group's chat room blob. Carol has no Friend row of
    // her own.
    const std::string roomXml = "<RoomData><Member UserName=\"wxid_alice\"><DisplayName>A</DisplayName></Member>"
                                "<Member UserName=\"wxid_carol\"><DisplayName>Carol</DisplayName></Member></RoomData>";
    // The contacts include a person with a head image, a group with a member list, a "gh_"
    // account, filehelper, and an OpenIM contact kept in its own table.
    ExecuteSql(sources.File("WCDB_Contact.sqlite"),
               "CREATE TABLE Friend (userName TEXT PRIMARY KEY, type INTEGER, dbContactRemark BLOB,"
               " dbContactHeadImage BLOB, dbContactProfile BLOB, dbContactChatRoom BLOB);"
               "CREATE TABLE OpenIMContact (userName TEXT PRIMARY KEY, dbContactRemark BLOB);"
               "INSERT INTO Friend VALUES ('wxid_alice', 3, " +
                   Blob(Field(1, "Alice") + Field(2, "alice88") + Field(3, "Ali")) + ", " +
                   Blob(Field(2, "http://wx.qlogo.cn/mmhead/alice/132")) + ", NULL, NULL);"
               "INSERT INTO Friend VALUES ('wxid_bob', 3, " + Blob(Field(1, "Bob")) + ", NULL, NULL, NULL);"
               "INSERT INTO Friend VALUES ('12345@chatroom', 2, " + Blob(Field(1, "Team")) + ", NULL, NULL, " +
                   Blob(Field(6, roomXml)) + ");"
               "INSERT INTO Friend VALUES ('gh_news', 3, " + Blob(Field(1, "News")) + ", NULL, NULL, NULL);"
               "INSERT INTO Friend VALUES ('filehelper', 3, " + Blob(Field(1, "File Transfer")) + ", NULL, NULL, NULL);"
               "INSERT INTO OpenIMContact VALUES ('wxid_im@openim', " + Blob(Field(1, "Imre")) + ");");
    // MM.sqlite holds a contact that exists only there, Alice's whole chat, Bob's first table and
    // three decoy tables whose names are off by case or length.
    ExecuteSql(sources.File("MM.sqlite"),
               "CREATE TABLE Friend (UsrName TEXT, NickName TEXT);"
               "INSERT INTO Friend VALUES ('wxid_mm', 'Only in MM');" +
                   ChatTableSql(Table("wxid_alice"), AliceRows()) +
                   ChatTableSql(Table("wxid_bob"), {{1, 2000, "bob in MM", 1, 1}}) +
                   ChatTableSql("Chat_ABCDEF0123456789ABCDEF0123456789", {{1, 1, "upper case: no chat", 1, 1}}) +
                   ChatTableSql("Chat_x", {{1, 1, "too short: no chat", 1, 1}}) +
                   ChatTableSql(Table("wxid_alice") + "0", {{1, 1, "too long: no chat", 1, 1}}));
    // Bob has a table in both databases, so his messages are split between them: 1500 and 2500 are
    // here and 2000 is in MM.sqlite. In the group, received rows start with "sender:\n" and the
    // Des 0 row does not. wxid_zed is not in the member list.
    ExecuteSql(sources.File("message_1.sqlite"),
               ChatTableSql(Table("wxid_bob"), {{1, 1500, "bob earlier", 1, 1}, {2, 2500, "bob later", 1, 1}}) +
                   ChatTableSql(Table("12345@chatroom"), {{1, 3000, "wxid_carol:\nhi team", 1, 1},
                                                          {2, 3001, "wxid_alice:\n<msg><img/></msg>", 3, 1},
                                                          {3, 3002, "morning", 1, 0},
                                                          {4, 3003, "wxid_zed:\nfrom a stranger", 1, 1}}) +
                   ChatTableSql(Table("wxid_ghost"), {{1, 4000, "boo", 1, 1}}) +
                   ChatTableSql(Table("wxid_unknown"), {{1, 5000, "who", 1, 1}}));
    // Sessions list Alice, Bob and the group. wxid_ghost appears only in the session file, and
    // wxid_unknown is named by no session source.
    ExecuteSql(sources.File("session.db"),
               "CREATE TABLE SessionAbstract (UsrName TEXT, CreateTime INTEGER, unreadcount INTEGER, ConStrRes1 TEXT);"
               "INSERT INTO SessionAbstract VALUES ('wxid_alice', 1, 0, NULL), ('wxid_bob', 1, 0, NULL),"
               " ('12345@chatroom', 1, 0, NULL);");
    // The databases are registered under the account folder's device paths, which is where they
    // sit in the container.
    backup.AddDatabase(kCategory, folder + "/DB/WCDB_Contact.sqlite", sources.File("WCDB_Contact.sqlite"));
    backup.AddDatabase(kCategory, folder + "/DB/MM.sqlite", sources.File("MM.sqlite"));
    backup.AddDatabase(kCategory, folder + "/DB/message_1.sqlite", sources.File("message_1.sqlite"));
    backup.AddDatabase(kCategory, folder + "/session/session.db", sources.File("session.db"));

    const std::string alice = WxNameHash("wxid_alice");
    // WeChat writes one 0x02 byte before the SILK stream
    std::string silk(1, '\x02');
    silk += ReadTestData("silk/payload_8_kHz_60_ms_8_kbps.bit");
    // Attachment files sit below "Img", "Video", "Audio" and "OpenData", each under the partner's
    // name hash and named by message id.
    for (const auto& [path, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"/Img/" + alice + "/2.pic", "picture"},
             {"/Img/" + alice + "/2.pic_hd", "picture, high definition"},
             {"/Img/" + alice + "/2.pic_thum", "thumbnail"},
             {"/Img/" + alice + "/9.pic_thum", "only a thumbnail"},
             {"/Video/" + alice + "/4.mp4", "video"},
             {"/Video/" + alice + "/4.video_thum", "video thumbnail"},
             {"/Audio/" + alice + "/3.aud", silk},
             {"/OpenData/" + alice + "/8.pdf", "pdf"},
             {"/OpenData/" + alice + "/8.pic_thum", "pdf preview"},
             {"/OpenData/" + alice + "/15/inner.txt", "a forwarded record"},
             {"/Img/" + WxNameHash("12345@chatroom") + "/2.pic", "group picture"},
         }) {
        backup.AddBytes(kCategory, folder + path, bytes);
    }

    WxAccountRecord& account = backup.AddWxAccount(index, folder, "wxid_owner", "Owner Name");
    // A nested protobuf session file that names wxid_ghost with two names and a head image URL.
    // wxid_ghost has no contact row.
    const std::string session = Field(1, Field(1, Field(1, "wxid_ghost") + Field(4, "Ghost") + Field(6, "Ghosty") +
                                                      Field(14, "http://wx.qlogo.cn/mmhead/ghost/132")));
    // The file's path under session/data/ is not derived from any hash, so the account record
    // lists it directly.
    account.sessionDataFiles.PushBack(backup.AddBytes(kCategory, folder + "/session/data/ab/cdef0123", session));
    return account;
}

// The second account (index 1): "wxid_second", contacts in MM.sqlite, no sessions.
inline WxAccountRecord& AddOlderAccount(FakeBackup& backup, const ScanTestFolder& sources, int index = 1)
{
    const std::string folder = Folder("wxid_second");
    // The older layout splits contacts over Friend (name, nickname, type) and Friend_Ext (remark,
    // semicolon-separated members, alias XML). wxid_frank has no Friend row.
    ExecuteSql(sources.File("MM2.sqlite"),
               "CREATE TABLE Friend (UsrName TEXT, NickName TEXT, Type INTEGER);"
               "CREATE TABLE Friend_Ext (UsrName TEXT, ConRemark TEXT, ConChatRoomMem TEXT, ConStrRes2 TEXT);"
               "INSERT INTO Friend VALUES ('wxid_erin', 'Erin', 3), ('999@chatroom', 'Club', 2);"
               "INSERT INTO Friend_Ext VALUES ('wxid_erin', 'Erin E.', NULL, '<msg><alias>erin_e</alias></msg>'),"
               " ('999@chatroom', NULL, 'wxid_erin;wxid_frank', NULL);" +
                   ChatTableSql(Table("wxid_erin"), {{1, 6000, "hi from erin", 1, 1}}));
    // No session.db is added, so this account has no session source.
    backup.AddDatabase(kCategory, folder + "/DB/MM.sqlite", sources.File("MM2.sqlite"));
    return backup.AddWxAccount(index, folder, "wxid_second", "Second");
}

}  // namespace wechat_test
