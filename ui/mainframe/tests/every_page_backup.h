// A backup on the computer with records for every result page, written the way iOS and the
// apps lay them out, and chosen so that the pages show the program's own texts beside the
// data: a conversation, a call and a contact without a name, calls out and in, with and
// without a duration, reminders of either status, photos without a date, the
// repository's WhatsApp chats, and a WeChat account with a friend, a group without a name
// and a message of each kind.
#pragma once

#include <string>

#include "foundation/hashes/md5.h"
#include "scan/scanmanager/core/protobuf_test_support.h"
#include "scan/scanmanager/records/sms_db_test_support.h"
#include "scan/scanmanager/wechat/wechat_test_support.h"
#include "ui/mainframe/tests/scanned_backup.h"

namespace mainframe_test {

namespace every_page {

constexpr const char* kWhatsAppDomain = "AppDomainGroup-group.net.whatsapp.WhatsApp.shared";
constexpr const char* kWeChatDomain = "AppDomain-com.tencent.xin";
constexpr const char* kWeChatUser = "wxid_lang";
constexpr std::int64_t kAppleEpoch = 978307200;
constexpr std::int64_t kTime = 1677664800;  // 2023-03-01 10:00:00 UTC

inline std::string Apple(std::int64_t offset) { return std::to_string(kTime - kAppleEpoch + offset); }

inline std::string Md5Of(const std::string& text)
{
    char hex[33] = {};
    Md5Hex(text.c_str(), hex, sizeof hex);
    return hex;
}

inline const std::string kSms =
    kSmsDbTables +
    "INSERT INTO handle VALUES (1, '+4915112345678', 'SMS'), (2, '+8613812345678', 'SMS');"
    "INSERT INTO chat VALUES (1, 'SMS;-;+4915112345678', '+4915112345678', NULL),"
    " (2, 'SMS;-;+8613812345678', '+8613812345678', NULL);"
    "INSERT INTO chat_handle_join VALUES (1, 1), (2, 2);"
    "INSERT INTO message VALUES (1, 'a', 'Bis morgen', NULL, 1, 699357600000000000, 0, 0),"
    " (2, 'b', '明天见', NULL, 2, 699357700000000000, 1, 0);"
    "INSERT INTO chat_message_join VALUES (1, 1, 0), (2, 2, 0);";

// The first person is named, the second only has a number.
inline const std::string kAddressBook =
    "CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY, First TEXT, Last TEXT, Organization TEXT);"
    "CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, property INTEGER, value TEXT);"
    "INSERT INTO ABPerson VALUES (1, 'Jürgen', 'Müller', NULL), (2, NULL, NULL, NULL);"
    "INSERT INTO ABMultiValue VALUES (1, 1, 3, '+4915112345678'), (2, 2, 3, '+33 1 23 45 67 89');";

inline const std::string kCallHistory =
    "CREATE TABLE ZCALLRECORD (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZANSWERED INTEGER,"
    " ZCALLTYPE INTEGER, ZDISCONNECTED_CAUSE INTEGER, ZFACE_TIME_DATA INTEGER, ZNUMBER_AVAILABILITY INTEGER,"
    " ZORIGINATED INTEGER, ZREAD INTEGER, ZDATE TIMESTAMP, ZDURATION FLOAT, ZADDRESS VARCHAR, ZDEVICE_ID VARCHAR,"
    " ZISO_COUNTRY_CODE VARCHAR, ZLOCATION VARCHAR, ZNAME VARCHAR, ZSERVICE_PROVIDER VARCHAR, ZUNIQUE_ID VARCHAR);"
    "INSERT INTO ZCALLRECORD (Z_PK, ZORIGINATED, ZDATE, ZDURATION, ZADDRESS, ZNAME, ZUNIQUE_ID) VALUES"
    " (1, 1, " + Apple(0) + ", 3725.4, '+49 30 1234567', 'Anna', 'u1'),"
    " (2, 0, " + Apple(60) + ", 59.0, '+86 138 0013 8000', NULL, 'u2'),"
    " (3, 0, " + Apple(120) + ", 0.0, '+971 4 555 0000', NULL, 'u3');";

// A Reminders store of iOS 16: an open reminder and a completed one.
inline const std::string kReminderStore =
    "CREATE TABLE ZREMCDBASELIST (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZNAME VARCHAR);"
    "CREATE TABLE ZREMCDREMINDER (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZCOMPLETED INTEGER, ZFLAGGED INTEGER,"
    " ZMARKEDFORDELETION INTEGER, ZLIST INTEGER, ZCOMPLETIONDATE TIMESTAMP, ZCREATIONDATE TIMESTAMP,"
    " ZDUEDATE TIMESTAMP, ZLASTMODIFIEDDATE TIMESTAMP, ZNOTES VARCHAR, ZTITLE VARCHAR);"
    "INSERT INTO ZREMCDBASELIST VALUES (1, 1, 'Liste');"
    "INSERT INTO ZREMCDREMINDER (Z_PK, ZCOMPLETED, ZMARKEDFORDELETION, ZLIST, ZDUEDATE, ZNOTES, ZTITLE) VALUES"
    " (1, 0, 0, 1, " + Apple(7200) + ", 'Belege', 'Steuer'), (2, 1, 0, 1, NULL, NULL, '取快递');";

// Two photos of the camera roll, neither with a date.
inline const std::string kPhotos =
    "CREATE TABLE ZASSET (Z_PK INTEGER PRIMARY KEY, ZKIND INTEGER, ZDATECREATED TIMESTAMP, ZDIRECTORY VARCHAR,"
    " ZFILENAME VARCHAR, ZTRASHEDSTATE INTEGER);"
    "INSERT INTO ZASSET VALUES (1, 0, NULL, 'DCIM/100APPLE', 'IMG_0001.JPG', 0),"
    " (2, 0, NULL, 'DCIM/100APPLE', 'IMG_0002.JPG', 0);";

// A WeChat chat table with its rows: local id, time, content, type, 0 sent or 1 received.
struct WxRow {
    int id;
    std::int64_t time;
    std::string message;
    int type;
    int des;
};
inline std::string WxChatTable(const std::string& userName, const std::vector<WxRow>& rows)
{
    const std::string table = "Chat_" + Md5Of(userName);
    std::string sql = "CREATE TABLE " + table + " (TableVer INTEGER DEFAULT 1, MesLocalID INTEGER PRIMARY KEY,"
                      " MesSvrID INTEGER DEFAULT 0, CreateTime INTEGER DEFAULT 0, Message TEXT, Status INTEGER"
                      " DEFAULT 0, ImgStatus INTEGER DEFAULT 0, Type INTEGER, Des INTEGER);";
    for (const WxRow& row : rows) {
        std::string text;
        for (char c : row.message) text += c == '\'' ? std::string("''") : std::string(1, c);
        sql += "INSERT INTO " + table + " (MesLocalID, MesSvrID, CreateTime, Message, Type, Des) VALUES (" +
               std::to_string(row.id) + ", " + std::to_string(row.id) + ", " + std::to_string(row.time) + ", '" +
               text + "', " + std::to_string(row.type) + ", " + std::to_string(row.des) + ");";
    }
    return sql;
}

// The account "wxid_lang": a friend with a message of each kind, and a group without a name
// whose member wrote without being a contact.
inline ::testing::AssertionResult AddWeChatAccount(ComputerBackup& backup)
{
    using protobuf_writer::Field;
    using wechat_test::Blob;
    const std::string account = "Documents/" + Md5Of(kWeChatUser);
    // found by its key-value settings file, which names the account's nickname
    backup.Add(kWeChatDomain, std::string("Documents/MMappedKV/mmsetting.archive.") + kWeChatUser,
               kWeChatUser + std::string("\x02" "88\x06\x05" "Owner", 10));
    auto made = backup.AddDatabase(kWeChatDomain, account + "/DB/MM.sqlite", "CREATE TABLE Friend (UsrName TEXT);");
    if (!made) return made;
    made = backup.AddDatabase(
        kWeChatDomain, account + "/DB/WCDB_Contact.sqlite",
        "CREATE TABLE Friend (userName TEXT PRIMARY KEY, type INTEGER, certificationFlag INTEGER,"
        " dbContactRemark BLOB, dbContactHeadImage BLOB, dbContactProfile BLOB, dbContactChatRoom BLOB);"
        "INSERT INTO Friend VALUES ('wxid_alice', 3, 0, " + Blob(Field(1, "Alice") + Field(2, "alice88")) +
            ", NULL, NULL, NULL);"
            "INSERT INTO Friend VALUES ('778@chatroom', 2, 0, NULL, NULL, NULL, " +
            Blob(Field(6, "<RoomData><Member UserName=\"wxid_alice\"/></RoomData>")) + ");");
    if (!made) return made;
    made = backup.AddDatabase(kWeChatDomain, account + "/session/session.db",
                              "CREATE TABLE SessionAbstract (UsrName TEXT, CreateTime INTEGER, unreadcount INTEGER,"
                              " ConStrRes1 TEXT);"
                              "INSERT INTO SessionAbstract VALUES ('wxid_alice', 1, 0, NULL), ('778@chatroom', 1, 0,"
                              " NULL);");
    if (!made) return made;
    const std::int64_t t = kTime;
    return backup.AddDatabase(
        kWeChatDomain, account + "/DB/message_1.sqlite",
        WxChatTable("wxid_alice",
                    {{1, t, "hello", 1, 1},
                     {2, t + 1, "<msg><img length=\"1000\"/></msg>", 3, 0},
                     {3, t + 2, "<msg username=\"wxid_dave\" nickname=\"Dave\" alias=\"dave_w\"/>", 42, 1},
                     {4, t + 3, "<msg><location x=\"22.5\" y=\"114.1\" label=\"Main St 1\" poiname=\"Cafe\"/></msg>",
                      48, 1},
                     {5, t + 4,
                      "<voipmsg type=\"VoIPBubbleMsg\"><VoIPBubbleMsg><msg><![CDATA[Duration 01:15]]></msg>"
                      "</VoIPBubbleMsg></voipmsg>",
                      50, 0},
                     {6, t + 5, "Alice recalled a message", 10000, 1}}) +
            WxChatTable("778@chatroom", {{1, t + 10, "wxid_zed:\nhi team", 1, 1}, {2, t + 11, "morning", 1, 0}}));
}

}  // namespace every_page

// Every page's records into the backup.
inline ::testing::AssertionResult AddEveryPageData(ComputerBackup& backup)
{
    using namespace every_page;
    const struct {
        const char* domain;
        const char* path;
        const std::string& sql;
    } databases[] = {
        {"HomeDomain", "Library/SMS/sms.db", kSms},
        {"HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", kAddressBook},
        {"HomeDomain", "Library/CallHistoryDB/CallHistory.storedata", kCallHistory},
        {"HomeDomain", "Library/Reminders/Container_v1/Stores/Data-local.sqlite", kReminderStore},
        {"CameraRollDomain", "Media/PhotoData/Photos.sqlite", kPhotos},
    };
    for (const auto& database : databases) {
        if (auto made = backup.AddDatabase(database.domain, database.path, database.sql); !made) return made;
    }
    for (const char* photo : {"IMG_0001.JPG", "IMG_0002.JPG"}) {
        backup.Add("CameraRollDomain", std::string("Media/DCIM/100APPLE/") + photo,
                   std::string("\xFF\xD8\xFF\xE0", 4) + photo + std::string(64, 'x'));
    }
    if (auto added = backup.AddFixture("testdata.whatsApp.whatsAppMessages.josh_ios15_ffs.zip", kWhatsAppDomain, "");
        !added)
        return added;
    return AddWeChatAccount(backup);
}

}  // namespace mainframe_test
