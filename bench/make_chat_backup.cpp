// make_chat_backup FOLDER N: writes a synthetic iOS 15 backup into FOLDER for bench_scan: an
// sms.db, a WhatsApp ChatStorage.sqlite and one WeChat account (WCDB_Contact.sqlite,
// message_1.sqlite, session.db), each with N messages in 1,000 chats, and N/20 camera-roll
// photos with a Photos.sqlite. Every app keeps one deleted chat the way it marks one: a
// WhatsApp session marked removed, a WeChat chat table without a session.
//
// The three message databases then lose 2% of their messages the way a phone leaves them
// behind: in WAL mode, with SQLite's secure_delete off (Debian builds it on), 1% deleted
// before a checkpoint and 1% after it in ten transactions; their -wal files are kept and
// listed in the backup. The number of messages deleted is printed.
//
// The SELECTs that read the same rows with the sqlite3 tool (for the side-by-side figure)
// are printed at the end, one line per database, with the database's path.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backup/manifest/tests/backup_builder.h"
#include "foundation/hashes/md5.h"
#include "scan/scanmanager/core/protobuf_test_support.h"

namespace {

using backup_builder::ManifestDbFile;
namespace fs = std::filesystem;

constexpr int kChats = 1000;
constexpr std::int64_t kAppleEpochOffset = 978307200;
constexpr std::int64_t kFirstTime = 1600000000;  // Unix time of the first message
constexpr const char* kWhatsAppDomain = "AppDomainGroup-group.net.whatsapp.WhatsApp.shared";
constexpr const char* kWeChatDomain = "AppDomain-com.tencent.xin";
constexpr const char* kWeChatUser = "wxid_bench";

std::string Md5Of(const std::string& text)
{
    char hex[33];
    Md5Hex(text.c_str(), hex, sizeof hex);
    return hex;
}

// [SECTION] SQLite writing

class Database {
public:
    explicit Database(const fs::path& path)
    {
        fs::create_directories(path.parent_path());
        fs::remove(path);
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Fail("open " + path.string());
        // The constructor deletes any older file, so every table is created fresh. It leaves one
        // transaction open, and the destructor commits it, so all of a writer's rows go in one
        // commit. Rollback-journal mode is chosen here; DeleteMessages switches to WAL later.
        Exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF; PRAGMA secure_delete=OFF; BEGIN;");
    }
    ~Database()
    {
        // The rows become durable only when the Database object dies. Each writer lets it go out
        // of scope before DeleteMessages reopens the same file, and WriteWeChat uses braces to
        // close each database before starting the next.
        Exec("COMMIT;");
        sqlite3_close(db_);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void Exec(const std::string& sql) { Exec(db_, sql); }
    // The static form serves DeleteMessages, which holds a raw connection. sqlite3_exec runs every
    // semicolon-separated statement in the string in order. The first failure prints SQLite's
    // message, or the SQL text when there is none, and exits.
    static void Exec(sqlite3* db, const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) Fail(error ? error : sql);
    }

    // Wraps one prepared statement that is bound and run once per row. Run clears the bindings, so
    // any parameter not bound for a row is NULL. The WhatsApp and WeChat writers rely on this for
    // their optional columns.
    class Insert {
    public:
        Insert(sqlite3* db, const std::string& sql)
        {
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) Fail(sql);
        }
        ~Insert() { sqlite3_finalize(statement_); }
        Insert(const Insert&) = delete;
        Insert& operator=(const Insert&) = delete;

        Insert& Bind(int index, std::int64_t value)
        {
            sqlite3_bind_int64(statement_, index, value);
            return *this;
        }
        Insert& Bind(int index, double value)
        {
            sqlite3_bind_double(statement_, index, value);
            return *this;
        }
        Insert& Bind(int index, const std::string& text)
        {
            // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time. Temporaries such as
            // "guid-" + number can therefore be destroyed before Run.
            sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            return *this;
        }
        // A separate name is needed because a std::string argument to Bind is stored as TEXT,
        // while protobuf bytes must be stored as a BLOB.
        Insert& BindBlob(int index, const std::string& bytes)
        {
            sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            return *this;
        }
        void Run()
        {
            // Any result other than SQLITE_DONE ends the program, for example a duplicate primary
            // key or UNIQUE guid.
            if (sqlite3_step(statement_) != SQLITE_DONE) Fail("insert");
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }

    private:
        sqlite3_stmt* statement_ = nullptr;
    };
    // Statements must be finalized before their connection closes. Callers declare the result
    // after the Database, so reverse destruction order finalizes it first.
    std::unique_ptr<Insert> Prepare(const std::string& sql) { return std::make_unique<Insert>(db_, sql); }

    // Exit status 2 is the same one main returns for bad arguments.
    [[noreturn]] static void Fail(const std::string& what)
    {
        std::fprintf(stderr, "make_chat_backup: %s failed\n", what.c_str());
        std::exit(2);
    }

private:
    sqlite3* db_ = nullptr;
};

// [SECTION] The backup's files

class ChatBackup {
public:
    explicit ChatBackup(fs::path folder) : folder_(std::move(folder)) {}

    // The path a file of the domain is stored under; listed in Manifest.db by Finish.
    fs::path File(const std::string& domain, const std::string& relativePath)
    {
        // Every call appends to listed_, so asking for the same file twice would list it twice.
        // Re-lookups go through PathOf instead.
        listed_.emplace_back(domain, relativePath);
        return PathOf(domain, relativePath);
    }
    // The path of a file listed before.
    fs::path PathOf(const std::string& domain, const std::string& relativePath) const
    {
        const std::string id = backup_builder::FileIdOf(domain, relativePath);
        // The first two characters of the file id name the subfolder, and the whole id names the
        // file.
        return folder_ / id.substr(0, 2) / id;
    }
    void Write(const std::string& domain, const std::string& relativePath, const std::string& bytes)
    {
        backup_builder::WriteFile(File(domain, relativePath), bytes);
    }

    // Sizes are read from disk only here, so they reflect the deletions and the -wal files. Every
    // listed file must exist by then, otherwise fs::file_size throws.
    bool Finish()
    {
        std::vector<ManifestDbFile> files;
        for (const auto& [domain, path] : listed_) {
            const std::string id = backup_builder::FileIdOf(domain, path);
            files.push_back({id, domain, path, fs::file_size(folder_ / id.substr(0, 2) / id)});
        }
        if (!backup_builder::WriteManifestDb(folder_, files)) return false;
        // The Info plist, with product version 15.0, is written only after Manifest.db succeeds.
        backup_builder::WriteManifestPlist(folder_, {.productVersion = "15.0"});
        return true;
    }

private:
    fs::path folder_;
    std::vector<std::pair<std::string, std::string>> listed_;
};

// [SECTION] Deleted messages

// The keys of the deleted messages: before the checkpoint key % 100 == 17, after it
// key % 100 == 53, the latter in ten transactions (by key % 1000).
constexpr int kDeletedBefore = 17;
constexpr int kDeletedAfter = 53;
// The after-checkpoint batches cover keys whose last three digits are 53, 153, …, 953. Together
// they are exactly the keys with key % 100 == 53. For example, key 1253 has 253 as its remainder
// and is deleted by the third batch (k = 2).
constexpr int kTransactionsAfter = 10;

// The statements deleting the messages of one batch, given the condition on their keys.
using DeleteBatch = std::function<std::string(const std::string& keyCondition)>;

// Deletes the batches in WAL mode, keeps the -wal and moves it to its backup file name.
void DeleteMessages(ChatBackup& backup, const std::string& domain, const std::string& relativePath,
                    DeleteBatch batch, const std::string& keyColumn)
{
    // PathOf is used rather than File, so the database is not listed a second time.
    const fs::path path = backup.PathOf(domain, relativePath);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Database::Fail("open " + path.string());
    // the last connection to close would checkpoint and remove the -wal
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // With secure_delete off, the deleted rows' bytes stay in the freed pages instead of being
    // zeroed.
    Database::Exec(db, "PRAGMA synchronous=OFF; PRAGMA secure_delete=OFF; PRAGMA journal_mode=WAL;");
    Database::Exec(db, batch(keyColumn + " % 100 = " + std::to_string(kDeletedBefore)));
    // The passive checkpoint copies the first batch's committed pages into the main database file.
    // Only the later ten transactions are therefore found solely in the -wal.
    Database::Exec(db, "PRAGMA wal_checkpoint(PASSIVE);");
    for (int k = 0; k < kTransactionsAfter; ++k) {
        Database::Exec(db, batch(keyColumn + " % 1000 = " + std::to_string(kDeletedAfter + 100 * k)));
    }
    sqlite3_close(db);
    // the -wal's backup name lies in a two-letter folder of its own, which may not exist yet
    const fs::path wal = backup.File(domain, relativePath + "-wal");
    fs::create_directories(wal.parent_path());
    // The -wal moves from beside the database to its own id-named file. Finish then sizes it like
    // any other listed file.
    fs::rename(path.string() + "-wal", wal);
    // The -shm file is never listed, so it is dropped.
    fs::remove(path.string() + "-shm");
}

// Messages 1 to n whose key is one of the deleted ones.
int DeletedOf(int n)
{
    int deleted = 0;
    // Each bool adds 0 or 1. For n = 1000, keys 17, 117, …, 917 give 10 and keys 53, …, 953 give
    // 10 more, for 20 in total, which is 2%.
    for (int key = 1; key <= n; ++key) deleted += key % 100 == kDeletedBefore || key % 100 == kDeletedAfter;
    return deleted;
}

// Message i of n belongs to chat i % kChats; its time grows with i.
std::int64_t TimeOf(int i) { return kFirstTime + i; }

std::string TextOf(int i)
{
    // The index in the text makes every message distinct.
    return "Message number " + std::to_string(i) + " about the plans for the weekend";
}

// [SECTION] sms.db

fs::path WriteSms(ChatBackup& backup, int n)
{
    const fs::path path = backup.File("HomeDomain", "Library/SMS/sms.db");
    Database db(path);
    db.Exec("CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, service TEXT);"
            "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, chat_identifier TEXT,"
            " display_name TEXT);"
            "CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER);"
            "CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER, message_date INTEGER DEFAULT 0,"
            " PRIMARY KEY (chat_id, message_id));"
            "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, text TEXT,"
            " attributedBody BLOB, handle_id INTEGER, date INTEGER, is_from_me INTEGER,"
            " associated_message_type INTEGER DEFAULT 0);"
            "CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL,"
            " created_date INTEGER DEFAULT 0, start_date INTEGER DEFAULT 0, filename TEXT, uti TEXT, mime_type TEXT,"
            " transfer_state INTEGER DEFAULT 0, is_outgoing INTEGER DEFAULT 0, transfer_name TEXT,"
            " total_bytes INTEGER DEFAULT 0);"
            "CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER,"
            " UNIQUE(message_id, attachment_id));"
            "CREATE INDEX chat_message_join_idx_message_id ON chat_message_join(message_id);");
    auto handle = db.Prepare("INSERT INTO handle VALUES (?1, ?2, 'SMS')");
    auto chat = db.Prepare("INSERT INTO chat VALUES (?1, ?2, ?3, NULL)");
    // ?1 is bound twice, so chat c joins handle c.
    auto chatHandle = db.Prepare("INSERT INTO chat_handle_join VALUES (?1, ?1)");
    for (int c = 1; c <= kChats; ++c) {
        // 1000 + c runs from 1001 to 2000 and always has four digits, so each of the 1,000 chats
        // gets its own number.
        const std::string number = "+1919555" + std::to_string(1000 + c);
        handle->Bind(1, std::int64_t{c}).Bind(2, number).Run();
        chat->Bind(1, std::int64_t{c}).Bind(2, "SMS;-;" + number).Bind(3, number).Run();
        chatHandle->Bind(1, std::int64_t{c}).Run();
    }
    auto message = db.Prepare("INSERT INTO message VALUES (?1, ?2, ?3, NULL, ?4, ?5, ?6, 0)");
    auto join = db.Prepare("INSERT INTO chat_message_join VALUES (?1, ?2, ?3)");
    for (int i = 0; i < n; ++i) {
        // Message i goes to chat i % 1000 + 1 with ROWID i + 1. The keys therefore run from 1 to
        // n, the same range DeletedOf counts.
        const std::int64_t chatId = i % kChats + 1;
        // The date is in nanoseconds since the Apple epoch. For i = 0 this is (1600000000 −
        // 978307200) × 10⁹ = 621692800 × 10⁹, about 6.2 × 10¹⁷, well inside int64.
        const std::int64_t date = (TimeOf(i) - kAppleEpochOffset) * 1000000000;
        message->Bind(1, std::int64_t{i + 1}).Bind(2, "guid-" + std::to_string(i)).Bind(3, TextOf(i))
            .Bind(4, chatId).Bind(5, date).Bind(6, std::int64_t{i % 3 == 0}).Run();
        join->Bind(1, chatId).Bind(2, std::int64_t{i + 1}).Bind(3, date).Run();
    }
    return path;
}

// [SECTION] WhatsApp

fs::path WriteWhatsApp(ChatBackup& backup, int n)
{
    const fs::path path = backup.File(kWhatsAppDomain, "ChatStorage.sqlite");
    Database db(path);
    db.Exec("CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
            " ZARCHIVED INTEGER, ZHIDDEN INTEGER, ZMESSAGECOUNTER INTEGER, ZREMOVED INTEGER, ZSESSIONTYPE INTEGER,"
            " ZUNREADCOUNT INTEGER, ZLASTMESSAGEDATE TIMESTAMP, ZCONTACTJID VARCHAR, ZPARTNERNAME VARCHAR);"
            "CREATE TABLE ZWAGROUPMEMBER (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
            " ZCHATSESSION INTEGER, ZCONTACTNAME VARCHAR, ZFIRSTNAME VARCHAR, ZMEMBERJID VARCHAR);"
            "CREATE TABLE ZWAMEDIAITEM (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZFILESIZE INTEGER,"
            " ZMESSAGE INTEGER, ZLATITUDE FLOAT, ZLONGITUDE FLOAT, ZMEDIALOCALPATH VARCHAR, ZTITLE VARCHAR,"
            " ZVCARDNAME VARCHAR, ZVCARDSTRING VARCHAR, ZXMPPTHUMBPATH VARCHAR);"
            "CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
            " ZGROUPEVENTTYPE INTEGER, ZISFROMME INTEGER, ZMESSAGESTATUS INTEGER, ZMESSAGETYPE INTEGER,"
            " ZSORT INTEGER, ZSTARRED INTEGER, ZCHATSESSION INTEGER, ZGROUPMEMBER INTEGER, ZMEDIAITEM INTEGER,"
            " ZMESSAGEDATE TIMESTAMP, ZSENTDATE TIMESTAMP, ZFROMJID VARCHAR, ZSTANZAID VARCHAR, ZTEXT VARCHAR,"
            " ZTOJID VARCHAR);"
            "CREATE TABLE ZWAPROFILEPUSHNAME (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
            " ZJID VARCHAR, ZPUSHNAME VARCHAR);"
            "CREATE INDEX ZWAMESSAGE_ZCHATSESSION_INDEX ON ZWAMESSAGE (ZCHATSESSION);"
            "CREATE INDEX ZWAMESSAGE_ZMEDIAITEM_INDEX ON ZWAMESSAGE (ZMEDIAITEM);"
            "CREATE INDEX Z_WAMessage_byMessageDateIndex ON ZWAMESSAGE (ZMESSAGEDATE);"
            "CREATE INDEX Z_WAMessage_byStanzaIDIndex ON ZWAMESSAGE (ZSTANZAID);"
            "CREATE INDEX ZWAMEDIAITEM_ZMESSAGE_INDEX ON ZWAMEDIAITEM (ZMESSAGE);");
    // ?3 (ZREMOVED) is 1 only for the last chat, which is the deleted one. ?4 (ZSESSIONTYPE) is
    // the group flag. The last-message date is TimeOf(n) in Apple-epoch seconds, stored as a
    // double.
    auto session = db.Prepare("INSERT INTO ZWACHATSESSION VALUES (?1, 4, 1, 0, 0, ?2, ?3, ?4, 0, ?5, ?6, ?7)");
    auto member = db.Prepare("INSERT INTO ZWAGROUPMEMBER VALUES (?1, 6, 1, ?2, ?3, NULL, ?4)");
    auto pushName = db.Prepare("INSERT INTO ZWAPROFILEPUSHNAME VALUES (?1, 13, 1, ?2, ?3)");
    for (int c = 1; c <= kChats; ++c) {
        // Every tenth chat is a group, which makes 100 groups.
        const bool group = c % 10 == 0;
        const std::string jid = group ? "1203630" + std::to_string(c) + "@g.us"
                                      : "1919555" + std::to_string(1000 + c) + "@s.whatsapp.net";
        session->Bind(1, std::int64_t{c}).Bind(2, std::int64_t{n / kChats}).Bind(3, std::int64_t{c == kChats})
            .Bind(4, std::int64_t{group}).Bind(5, static_cast<double>(TimeOf(n) - kAppleEpochOffset)).Bind(6, jid)
            .Bind(7, (group ? "Group " : "Friend ") + std::to_string(c)).Run();
        // Member c has Z_PK c. An incoming message in group c points at it through ZGROUPMEMBER =
        // c.
        member->Bind(1, std::int64_t{c}).Bind(2, std::int64_t{c}).Bind(3, "Member " + std::to_string(c))
            .Bind(4, "1919666" + std::to_string(1000 + c) + "@s.whatsapp.net").Run();
        pushName->Bind(1, std::int64_t{c}).Bind(2, jid).Bind(3, "Push " + std::to_string(c)).Run();
    }
    // ?1 fills both Z_PK and ZSORT, and ?7 fills both ZMESSAGEDATE and ZSENTDATE.
    auto message = db.Prepare("INSERT INTO ZWAMESSAGE VALUES (?1, 9, 1, 0, ?2, 0, ?3, ?1, 0, ?4, ?5, ?6, ?7, ?7, ?8,"
                              " ?9, ?10, ?11)");
    // Each item has a file size of 1000 and no location. The 'image/jpeg' literal goes into the
    // ZVCARDSTRING column.
    auto media = db.Prepare("INSERT INTO ZWAMEDIAITEM VALUES (?1, 8, 1, 1000, ?2, 0, 0, ?3, NULL, NULL,"
                            " 'image/jpeg', NULL)");
    // This counts the pictures written so far, so media Z_PKs run 1, 2, … in message order. A
    // message's ?6 is bound to the counter's current value.
    std::int64_t mediaItems = 0;
    for (int i = 0; i < n; ++i) {
        const int c = i % kChats + 1;
        const bool group = c % 10 == 0;
        const bool fromMe = i % 3 == 0;
        // Messages 7, 57, 107, … are pictures, which is one message in fifty.
        const bool picture = i % 50 == 7;
        const std::string partner = group ? "1203630" + std::to_string(c) + "@g.us"
                                          : "1919555" + std::to_string(1000 + c) + "@s.whatsapp.net";
        if (picture) {
            // The media row is written before its message, so the count used for ?6 is already
            // advanced.
            media->Bind(1, ++mediaItems).Bind(2, std::int64_t{i + 1})
                .Bind(3, "Media/" + partner + "/a/b/" + std::to_string(i) + ".jpg").Run();
        }
        message->Bind(1, std::int64_t{i + 1}).Bind(2, std::int64_t{fromMe}).Bind(3, std::int64_t{picture ? 1 : 0})
            .Bind(4, std::int64_t{c});
        // Only incoming group messages set ZGROUPMEMBER. All others keep the NULL left by the
        // previous Run.
        if (group && !fromMe) message->Bind(5, std::int64_t{c});
        if (picture) message->Bind(6, mediaItems);
        // Adding 0.25 gives the stored dates a fractional part.
        message->Bind(7, static_cast<double>(TimeOf(i) - kAppleEpochOffset) + 0.25)
            .Bind(8, fromMe ? std::string() : partner).Bind(9, "stanza" + std::to_string(i));
        // Picture messages leave ZTEXT NULL.
        if (!picture) message->Bind(10, TextOf(i));
        message->Bind(11, fromMe ? partner : std::string()).Run();
    }
    return path;
}

// [SECTION] WeChat

std::string FriendName(int c) { return c % 10 == 0 ? "room" + std::to_string(c) + "@chatroom" : "wxid_friend" + std::to_string(c); }

struct WeChatPaths {
    fs::path contacts;
    fs::path messages;
};

WeChatPaths WriteWeChat(ChatBackup& backup, int n)
{
    using protobuf_writer::Field;
    // The account folder is named by the MD5 of the user id.
    const std::string account = "Documents/" + Md5Of(kWeChatUser);
    // found by its key-value settings file, which names the account's nickname
    const std::string id = kWeChatUser;
    backup.Write(kWeChatDomain, "Documents/MMappedKV/mmsetting.archive." + id,
                 id + std::string("\x02" "88\x06\x05" "Bench", 10));
    { Database main(backup.File(kWeChatDomain, account + "/DB/MM.sqlite")); main.Exec("CREATE TABLE Friend (UsrName TEXT);"); }

    // Only the contacts path is known at this point. The messages path is filled in once its file
    // is listed.
    WeChatPaths paths{backup.File(kWeChatDomain, account + "/DB/WCDB_Contact.sqlite"), {}};
    {
        Database contacts(paths.contacts);
        contacts.Exec("CREATE TABLE Friend (userName TEXT PRIMARY KEY, type INTEGER, certificationFlag INTEGER,"
                      " dbContactRemark BLOB, dbContactHeadImage BLOB, dbContactProfile BLOB,"
                      " dbContactChatRoom BLOB);");
        // Every friend gets type 3, certificationFlag 0 and a NULL profile.
        auto row = contacts.Prepare("INSERT INTO Friend VALUES (?1, 3, 0, ?2, ?3, NULL, ?4)");
        for (int c = 1; c <= kChats; ++c) {
            // The remark blob holds two protobuf fields, 1 and 2, for the name and alias. The
            // head-image blob holds field 2.
            row->Bind(1, FriendName(c))
                .BindBlob(2, Field(1, "Friend " + std::to_string(c)) + Field(2, "alias" + std::to_string(c)))
                .BindBlob(3, Field(2, "https://wx.qlogo.cn/mmhead/" + std::to_string(c) + "/132"));
            // Only group chats get a chat-room blob. Other rows keep the cleared binding, which is
            // NULL.
            if (c % 10 == 0) {
                row->BindBlob(4, Field(6, "<RoomData><Member UserName=\"wxid_friend1\"><DisplayName>One"
                                          "</DisplayName></Member><Member UserName=\"wxid_friend2\"/></RoomData>"));
            }
            row->Run();
        }
    }
    {
        Database sessions(backup.File(kWeChatDomain, account + "/session/session.db"));
        sessions.Exec("CREATE TABLE SessionAbstract (UsrName TEXT, CreateTime INTEGER, unreadcount INTEGER,"
                      " ConStrRes1 TEXT);");
        auto row = sessions.Prepare("INSERT INTO SessionAbstract VALUES (?1, ?2, 0, NULL)");
        // the last chat has no session: the user deleted it
        for (int c = 1; c < kChats; ++c) row->Bind(1, FriendName(c)).Bind(2, TimeOf(n)).Run();
    }
    paths.messages = backup.File(kWeChatDomain, account + "/DB/message_1.sqlite");
    Database messages(paths.messages);
    // This keeps one statement per chat table, indexed by chat − 1. The vector is declared after
    // messages, so it is finalized before that database commits and closes.
    std::vector<std::unique_ptr<Database::Insert>> inserts;
    for (int c = 1; c <= kChats; ++c) {
        // Each chat's table is named Chat_ followed by the MD5 of the friend's user name. The same
        // expression finds the tables again when messages are deleted.
        const std::string table = "Chat_" + Md5Of(FriendName(c));
        messages.Exec("CREATE TABLE " + table + " (TableVer INTEGER DEFAULT 1, MesLocalID INTEGER PRIMARY KEY"
                      " AUTOINCREMENT, MesSvrID INTEGER DEFAULT 0, CreateTime INTEGER DEFAULT 0, Message TEXT,"
                      " Status INTEGER DEFAULT 0, ImgStatus INTEGER DEFAULT 0, Type INTEGER, Des INTEGER);");
        // ?1 fills both MesLocalID and MesSvrID.
        inserts.push_back(messages.Prepare("INSERT INTO " + table +
                                           " (MesLocalID, MesSvrID, CreateTime, Message, Type, Des)"
                                           " VALUES (?1, ?1, ?2, ?3, ?4, ?5)"));
    }
    for (int i = 0; i < n; ++i) {
        const int c = i % kChats + 1;
        const bool fromMe = i % 3 == 0;
        const bool picture = i % 50 == 7;
        std::string text = picture ? "<msg><img length=\"1000\"/></msg>" : TextOf(i);
        // Incoming group messages start with a sender line "wxid_friendK:\n", where K = i % 7 + 1
        // ranges over 1 to 7.
        if (c % 10 == 0 && !fromMe) text = "wxid_friend" + std::to_string(i % 7 + 1) + ":\n" + text;
        // The local id counts messages within a chat. For example, i = 2345 goes to chat 346 with
        // local id 3. Deleting by MesLocalID therefore removes positions inside every chat.
        inserts[static_cast<std::size_t>(c - 1)]->Bind(1, std::int64_t{i / kChats + 1}).Bind(2, TimeOf(i))
            .Bind(3, text).Bind(4, std::int64_t{picture ? 3 : 1}).Bind(5, std::int64_t{fromMe ? 0 : 1}).Run();
    }
    return paths;
}

// [SECTION] Photos

fs::path WritePhotos(ChatBackup& backup, int count)
{
    const fs::path path = backup.File("CameraRollDomain", "Media/PhotoData/Photos.sqlite");
    Database photos(path);
    photos.Exec("CREATE TABLE ZASSET (Z_PK INTEGER PRIMARY KEY, ZKIND INTEGER, ZDATECREATED TIMESTAMP,"
                " ZDIRECTORY VARCHAR, ZFILENAME VARCHAR, ZTRASHEDSTATE INTEGER);");
    // Every asset is kind 0 and not trashed.
    auto asset = photos.Prepare("INSERT INTO ZASSET VALUES (?1, 0, ?2, ?3, ?4, 0)");
    for (int i = 0; i < count; ++i) {
        // Every 5000 photos start a new folder. For example, i = 5003 gives
        // DCIM/101APPLE/IMG_3.JPG.
        const std::string folder = "DCIM/" + std::to_string(100 + i / 5000) + "APPLE";
        const std::string name = "IMG_" + std::to_string(i % 5000) + ".JPG";
        // a small JPEG-like file of its own content
        backup.Write("CameraRollDomain", "Media/" + folder + "/" + name,
                     std::string("\xFF\xD8\xFF\xE0", 4) + "photo " + std::to_string(i) + std::string(64, 'x'));
        // The date comes from TimeOf(i × 20), so photo i shares its time with message 20i, and
        // photos are 20 seconds apart.
        asset->Bind(1, std::int64_t{i + 1}).Bind(2, static_cast<double>(TimeOf(i * 20) - kAppleEpochOffset))
            .Bind(3, folder).Bind(4, name).Run();
    }
    return path;
}

void DeleteChatMessages(ChatBackup& backup, int n)
{
    // The join rows are deleted first because their subquery reads ROWIDs from message, which must
    // still hold those rows. Both deletions commit together.
    DeleteMessages(backup, "HomeDomain", "Library/SMS/sms.db", [](const std::string& keys) {
        return "BEGIN; DELETE FROM chat_message_join WHERE message_id IN (SELECT ROWID FROM message WHERE " + keys +
               "); DELETE FROM message WHERE " + keys + "; COMMIT;";
    }, "ROWID");
    // Only the messages are deleted. Their ZWAMEDIAITEM rows remain.
    DeleteMessages(backup, kWhatsAppDomain, "ChatStorage.sqlite", [](const std::string& keys) {
        return "DELETE FROM ZWAMESSAGE WHERE " + keys + ";";
    }, "Z_PK");
    // every chat table loses the messages of those local ids
    DeleteMessages(backup, kWeChatDomain, "Documents/" + Md5Of(kWeChatUser) + "/DB/message_1.sqlite",
                   [](const std::string& keys) {
        // One transaction deletes the batch's local ids from all 1,000 chat tables.
        std::string sql = "BEGIN;";
        for (int c = 1; c <= kChats; ++c) sql += "DELETE FROM Chat_" + Md5Of(FriendName(c)) + " WHERE " + keys + ";";
        return sql + "COMMIT;";
    }, "MesLocalID");
    // SMS and WhatsApp keys run from 1 to n. WeChat repeats local ids 1 to n/1000 in each chat.
    // For n = 100000, each database loses 2000 messages: 1000 × DeletedOf(100) = 1000 × 2 for
    // WeChat.
    std::printf("deleted_written: sms %d, whatsapp %d, wechat %d\n", DeletedOf(n), DeletedOf(n),
                kChats * DeletedOf(n / kChats));
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, so such input is rejected too. With N ≥ 1000,
    // every chat gets at least one message.
    if (argc != 3 || std::atoi(argv[2]) < kChats) {
        std::fprintf(stderr, "usage: make_chat_backup FOLDER N (N >= %d)\n", kChats);
        return 2;
    }
    const fs::path folder = argv[1];
    const int n = std::atoi(argv[2]);
    ChatBackup backup(folder);
    // The writers run first and each closes its database. DeleteChatMessages then reopens them in
    // WAL mode. Finish comes last because it sizes every listed file, including the moved -wal
    // files.
    const fs::path sms = WriteSms(backup, n);
    const fs::path whatsApp = WriteWhatsApp(backup, n);
    const WeChatPaths weChat = WriteWeChat(backup, n);
    // One photo is written for every twenty messages.
    const fs::path photos = WritePhotos(backup, n / 20);
    DeleteChatMessages(backup, n);
    if (!backup.Finish()) {
        std::fprintf(stderr, "cannot write %s\n", (folder / "Manifest.db").c_str());
        return 2;
    }
    // Each line gives the database path, a tab and the query to run with the sqlite3 tool.
    std::printf("%s\tSELECT j.chat_id, m.text, m.attributedBody, m.date, m.is_from_me FROM chat_message_join j"
                " JOIN message m ON m.ROWID = j.message_id ORDER BY j.chat_id, m.date, m.ROWID;\n",
                sms.c_str());
    std::printf("%s\tSELECT m.ZCHATSESSION, m.ZMESSAGEDATE, m.ZMESSAGETYPE, m.ZISFROMME, m.ZFROMJID, m.ZTOJID,"
                " m.ZTEXT, g.ZMEMBERJID, g.ZCONTACTNAME, g.ZFIRSTNAME, i.ZMEDIALOCALPATH, i.ZTITLE, i.ZVCARDNAME,"
                " i.ZVCARDSTRING, i.ZLATITUDE, i.ZLONGITUDE FROM ZWAMESSAGE m LEFT JOIN ZWAGROUPMEMBER g ON"
                " g.Z_PK = m.ZGROUPMEMBER LEFT JOIN ZWAMEDIAITEM i ON i.Z_PK = m.ZMEDIAITEM;\n",
                whatsApp.c_str());
    std::printf("%s\tSELECT userName, dbContactRemark, dbContactHeadImage, dbContactChatRoom FROM Friend;\n",
                weChat.contacts.c_str());
    // WeChat has one table per chat, so a single placeholder query stands for all of them.
    std::printf("%s\t(for each Chat_ table) SELECT MesLocalID, CreateTime, Message, Type, Des FROM \"<table>\""
                " ORDER BY CreateTime, MesLocalID;\n",
                weChat.messages.c_str());
    std::printf("%s\tSELECT a.ZDIRECTORY, a.ZFILENAME, a.ZDATECREATED FROM ZASSET a;\n", photos.c_str());
    return 0;
}
