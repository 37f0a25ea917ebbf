// The manifest reader over whole backup folders: Manifest.db with keyed-archive blobs and
// Manifest.mbdb, each beside a Manifest.plist, parsed on the reader's thread.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backup/files/backup_file_names.h"
#include "backup/manifest/mbdb_file_parser.h"
#include "backup/manifest/tests/backup_builder.h"
#include "backup/manifest/tests/parse_run.h"

namespace {

using namespace backup_builder;

// The file id and device path of the HomeDomain row Library/SMS/sms.db; the expected backup file
// names are built from this id.
const std::string kSmsId = "3d0d7e5fb2ce288813306e4d4636395e047a3d28";
const std::string kSmsPath = "/var/mobile/Library/SMS/sms.db";

// A null list gives no paths, so a missing category compares as empty.
std::vector<std::string> DevicePaths(const FileList* list)
{
    std::vector<std::string> paths;
    if (list) {
        for (const BackupFileRecord* record : *list) paths.emplace_back(record->devicePath.View());
    }
    return paths;
}

std::vector<std::string> Strings(const StringList& list)
{
    std::vector<std::string> texts;
    for (const RecordString& text : list) texts.emplace_back(text.View());
    return texts;
}

// One file of each kind the reader tells apart, and rows it must skip.
std::vector<ManifestDbFile> MixedFiles()
{
    // Thirteen rows are kept and six are skipped; category 3 gets both call-history files.
    return {
        {"", "HomeDomain", "Library/SMS/sms.db", 4096},
        {"", "HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", 10},
        {"", "WirelessDomain", "Library/CallHistory/call_history.db", 10},
        {"", "HomeDomain", "Library/CallHistoryDB/CallHistory.storedata", 10},
        {"", "HomeDomain", "Library/Notes/notes.sqlite", 10},
        {"", "HomeDomain", "Library/Safari/Bookmarks.db", 10},
        {"", "HomeDomain", "Library/Calendar/Calendar.sqlitedb", 10},
        {"", "CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.MOV", 0x1'2345'6789},
        {"", "AppDomain-com.tencent.xin", "Documents/a/DB/MM.sqlite", 10},
        {"", "AppDomain-com.tencent.mqq", "Documents/q.db", 10},
        {"", "AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite", 10},
        {"", "HomeDomain", "Library/Reminders/Container_v1/Stores/Data-1.sqlite", 10},
        {"", "HomeDomain", "Library/Preferences/com.apple.x.plist", 10},  // listed nowhere
        // Skipped: a directory (size 0), no domain, no relative path, a domain without a
        // place on the device, an id that is no file id, a blob that is no archive.
        {"", "HomeDomain", "Library/SMS", 0},
        {"", "", "Library/x.db", 10},
        {"", "HomeDomain", "", 10},
        {"", "AppDomainPlugin-com.apple.y", "Library/z.db", 10},
        {"../../../../../../../../../../../etc/passwd", "HomeDomain", "Library/SMS/evil.db", 10},
        {"", "HomeDomain", "Library/SMS/broken-blob.db", 10, std::string("not an archive")},
    };
}

class ManifestParserTest : public ::testing::Test {
protected:
    // Every test stops here if the library cannot be loaded from the program folder.
    void SetUp() override { ASSERT_TRUE(LoadAppleLibraryFrom(TESSALY_PROGRAM_DIR)); }

    // Each name is its own backup folder inside the temporary folder; the case loops pass distinct
    // names so that no two runs share files.
    fs::path Backup(const std::string& name = "4f076a9c9ceb8d154775677575a1615d587d29ee")
    {
        return folder_.File(name);
    }

    ScopedTempFolder folder_;
    ParseRun run_;
};

TEST_F(ManifestParserTest, ManifestDbFilesIntoCategoriesInFileIdOrder)
{
    ASSERT_TRUE(WriteManifestDb(Backup(), MixedFiles()));
    WriteManifestPlist(Backup(), {});
    CMbdbFileParser parser;
    // Version 14.3 makes the reader look for Manifest.db.
    const ParseOutcome outcome = run_.Parse(parser, Backup(), L"14.3");
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.encrypted, 0u);
    EXPECT_EQ(outcome.parsed, 1);

    // 13 of MixedFiles' 19 rows.
    EXPECT_EQ(parser.GetAllRecords().count, 13u);
    const std::map<uint32_t, std::vector<std::string>> expected = {
        {1, {kSmsPath}},
        {2, {"/var/mobile/Library/AddressBook/AddressBook.sqlitedb"}},
        {4, {"/var/mobile/Library/Notes/notes.sqlite"}},
        {5, {"/var/mobile/Library/Safari/Bookmarks.db"}},
        {6, {"/var/mobile/Library/Calendar/Calendar.sqlitedb"}},
        {7, {"/var/mobile/Library/Calendar/Calendar.sqlitedb"}},
        {8, {"/var/mobile/Media/DCIM/100APPLE/IMG_0001.MOV"}},
        {9, {"/var/mobile/Applications/com.tencent.xin/Documents/a/DB/MM.sqlite"}},
        {10, {"/var/mobile/Applications/group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite"}},
    };
    for (const auto& [category, paths] : expected) {
        EXPECT_EQ(DevicePaths(parser.GetFileList(category)), paths) << category;
    }
    // Both call-history databases land in category 3, so only the count is checked.
    EXPECT_EQ(parser.GetFileList(3)->count, 2u);
    // Categories outside 1 to 10 have no list.
    EXPECT_EQ(parser.GetFileList(0), nullptr);
    EXPECT_EQ(parser.GetFileList(11), nullptr);
    EXPECT_EQ(DevicePaths(&parser.GetQqFileList()),
              std::vector<std::string>{"/var/mobile/Applications/com.tencent.mqq/Documents/q.db"});
    // Reminder stores are listed by backup file name, which from iOS 10 on is the id's first two
    // characters, a '/', then the id.
    const std::string storeId =
        FileIdOf("HomeDomain", "Library/Reminders/Container_v1/Stores/Data-1.sqlite");
    EXPECT_EQ(Strings(*parser.GetReminderStoreFiles()),
              std::vector<std::string>{storeId.substr(0, 2) + "/" + storeId});

    std::vector<std::string> ids;
    for (const BackupFileRecord* record : parser.GetAllRecords()) ids.emplace_back(record->fileId.View());
    // The Manifest.db path sorts by file id, so the list of all records is in id order.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));

    const BackupFileRecord* movie = *parser.GetFileList(8)->begin();
    // A size above 32 bits, so the whole 64-bit size must survive decoding.
    EXPECT_EQ(movie->size, 0x1'2345'6789u);
    EXPECT_EQ(movie->domain.View(), "CameraRollDomain");
    EXPECT_EQ(movie->relativePath.View(), "Media/DCIM/100APPLE/IMG_0001.MOV");
    EXPECT_EQ(movie->birth, 1627974948u);
    EXPECT_EQ(movie->lastModified, 1628082463u);

    // Posts happen only when the percentage rises, so they come sorted and without repeats, never
    // above 100. With skipped rows, the last may stay below 100.
    ASSERT_FALSE(outcome.progress.empty());
    EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
    EXPECT_EQ(std::set<LPARAM>(outcome.progress.begin(), outcome.progress.end()).size(),
              outcome.progress.size());
    EXPECT_LE(outcome.progress.back(), 100);
}

TEST_F(ManifestParserTest, LookUpsByDevicePath)
{
    ASSERT_TRUE(WriteManifestDb(Backup(), MixedFiles()));
    WriteManifestPlist(Backup(), {});
    CMbdbFileParser parser;
    ASSERT_EQ(run_.Parse(parser, Backup(), L"14.3").parsed, 1);

    char buffer[kBackupFileNameBufferSize];
    ASSERT_TRUE(parser.GetFilePath(1, kSmsPath.c_str(), buffer));
    // Since iOS 10 the name carries the two-character folder: 3 + 40 = 43 characters.
    EXPECT_EQ(std::string(buffer), "3d/" + kSmsId);
    EXPECT_EQ(std::string(buffer).size(), 43u);
    EXPECT_EQ(parser.FindBackupFileName(1, kSmsPath.c_str()), "3d/" + kSmsId);
    // The calendar database is also found in category 7, the second list it was filed in.
    EXPECT_TRUE(parser.GetFilePath(7, "/var/mobile/Library/Calendar/Calendar.sqlitedb", buffer));

    struct Miss {
        uint32_t category;
        const char* path;
    };
    // Look-ups match only the exact path in the asked category: another category, a category
    // outside 1 to 10, a suffix, a folder prefix or an empty path finds nothing.
    const Miss misses[] = {
        {2, kSmsPath.c_str()},  // another category
        {0, kSmsPath.c_str()},
        {11, kSmsPath.c_str()},
        {1, "/var/mobile/Library/SMS/sms.db-wal"},
        {1, "/var/mobile/Library/SMS/"},
        {1, ""},
    };
    for (const Miss& miss : misses) {
        EXPECT_FALSE(parser.GetFilePath(miss.category, miss.path, buffer)) << miss.category << miss.path;
        EXPECT_EQ(parser.FindBackupFileName(miss.category, miss.path), "") << miss.path;
    }
    // A null buffer is refused before any look-up.
    EXPECT_FALSE(parser.GetFilePath(1, kSmsPath.c_str(), nullptr));

    // By backup file name, for the facts of a file being copied out.
    for (const BackupFileRecord* record : parser.GetAllRecords()) {
        // Every record is found by the name built for iOS 14.
        const std::string name = BackupFileName(record->fileId.View(), 14);
        EXPECT_EQ(parser.FindBackupFile(name), record) << name;
    }
    // A bare id is the pre-10 form and does not match a 14.3 parse; a wrong folder, an extra
    // character, a folder alone or an empty name also finds nothing.
    for (const std::string& name : {kSmsId, "3e/" + kSmsId, "3d/" + kSmsId + "0", std::string("3d/"), std::string()}) {
        EXPECT_EQ(parser.FindBackupFile(name), nullptr) << name;  // as before iOS 10, another folder, no id
    }
}

TEST_F(ManifestParserTest, ManifestMbdbOfAnOldBackup)
{
    // Six entries, four of them kept: the folder of size 0 and the entry with neither domain nor
    // path are skipped.
    MbdbFile sms{"HomeDomain", "Library/SMS/sms.db", 2048};
    // With its path absent, the entry is still kept because its domain is set, and its device path
    // then ends in '/'.
    MbdbFile wechatRoot{"AppDomain-com.tencent.xin", std::nullopt, 100};  // 0xFFFF path
    MbdbFile folder{"HomeDomain", "Library/SMS", 0};                       // size 0
    MbdbFile nameless{std::nullopt, std::nullopt, 100};
    MbdbFile unknown{"SysContainerDomain-com.apple.x", "Library/a", 5};
    MbdbFile big{"CameraRollDomain", "Media/DCIM/100APPLE/IMG_0002.MOV", 0x1'0000'0001};
    big.properties = {{"com.apple.assetsd.UUID", "0123-4567"}};
    WriteFile(Backup() / "Manifest.mbdb", MbdbBytes({sms, wechatRoot, folder, nameless, unknown, big}));
    // An XML plist for a 9.3.5 backup; the parse below passes 9.3.5, so the reader looks for
    // Manifest.mbdb.
    WriteManifestPlist(Backup(), {.binary = false, .productVersion = "9.3.5"});

    CMbdbFileParser parser;
    const ParseOutcome outcome = run_.Parse(parser, Backup(), L"9.3.5");
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.parsed, 1);
    // Records of unknown domains stay in the list of all records, in no category.
    EXPECT_EQ(parser.GetAllRecords().count, 4u);
    char buffer[kBackupFileNameBufferSize];
    ASSERT_TRUE(parser.GetFilePath(1, kSmsPath.c_str(), buffer));
    // Before iOS 10 the backup file name is the bare id, with no folder.
    EXPECT_EQ(std::string(buffer), kSmsId);

    const BackupFileRecord* first = *parser.GetFileList(1)->begin();
    EXPECT_EQ(first->fileId.View(), kSmsId);
    // Records come in file order here, and are found by their names all the same.
    for (const BackupFileRecord* record : parser.GetAllRecords()) {
        EXPECT_EQ(parser.FindBackupFile(record->fileId.View()), record) << record->fileId.View();
    }
    // The form with a folder names no file of a pre-10 backup.
    EXPECT_EQ(parser.FindBackupFile("3d/" + kSmsId), nullptr);
    // The entry's three time fields, in the order the reader maps them.
    EXPECT_EQ(first->lastModified, 1400000001u);
    EXPECT_EQ(first->lastStatusChange, 1400000002u);
    EXPECT_EQ(first->birth, 1400000003u);
    EXPECT_EQ(DevicePaths(parser.GetFileList(9)),
              std::vector<std::string>{"/var/mobile/Applications/com.tencent.xin/"});
    EXPECT_EQ((*parser.GetFileList(8)->begin())->size, 0x1'0000'0001u);
    ASSERT_FALSE(outcome.progress.empty());
    // Progress by byte offset reaches 100 at the end of the file.
    EXPECT_EQ(outcome.progress.back(), 100);
}

TEST_F(ManifestParserTest, TruncatedMbdbKeepsTheRecordsBeforeTheDamage)
{
    const std::string whole = MbdbBytes({{"HomeDomain", "Library/SMS/sms.db", 1},
                                         {"HomeDomain", "Library/Notes/notes.sqlite", 1},
                                         {"HomeDomain", "Library/Safari/Bookmarks.db", 1}});
    // Cutting 20 bytes breaks the third entry, so two records stay and category 5 gets nothing.
    WriteFile(Backup() / "Manifest.mbdb", whole.substr(0, whole.size() - 20));
    WriteManifestPlist(Backup(), {.productVersion = "8.1"});
    CMbdbFileParser parser;
    const ParseOutcome outcome = run_.Parse(parser, Backup(), L"8.1");
    // A partial read still counts as parsed; the damage shows only through LastReadError.
    EXPECT_EQ(outcome.parsed, 1);
    EXPECT_EQ(parser.GetAllRecords().count, 2u);
    EXPECT_EQ(parser.GetFileList(5)->count, 0u);
    EXPECT_EQ(parser.LastReadError().kind, ManifestReadError::Kind::kDamaged);
    // The reason carries the number of records kept before the damage.
    EXPECT_NE(parser.LastReadError().reason.find("after 2 files"), std::string::npos) << parser.LastReadError().reason;
}

TEST_F(ManifestParserTest, EncryptedBackupIsNotReadAndEmptiesTheLists)
{
    ASSERT_TRUE(WriteManifestDb(Backup(), MixedFiles()));
    WriteManifestPlist(Backup(), {});
    CMbdbFileParser parser;
    ASSERT_EQ(run_.Parse(parser, Backup(), L"14.3").parsed, 1);
    ASSERT_GT(parser.GetAllRecords().count, 0u);
    // Fills the database chain, so the encrypted parse must empty it too.
    parser.FindWhatsAppDbs();

    const fs::path fixture = fs::path(TESSALY_TESTDATA_DIR) / "encrypted-backup" /
                             "4f076a9c9ceb8d154775677575a1615d587d29ee";
    // The same parser now parses a second backup whose plist says it is encrypted.
    const ParseOutcome outcome = run_.Parse(parser, fixture, L"14.3");
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.encrypted, 1u);
    EXPECT_EQ(outcome.parsed, 0);
    // The thread clears everything before the encryption check, so nothing from the first parse
    // remains.
    EXPECT_EQ(parser.GetAllRecords().count, 0u);
    for (uint32_t category = 1; category <= 10; ++category) EXPECT_EQ(parser.GetFileList(category)->count, 0u);
    EXPECT_EQ(parser.GetWhatsAppDbs()->count, 0u);
    EXPECT_EQ(parser.GetReminderStoreFiles()->count, 0u);
}

TEST_F(ManifestParserTest, ManifestsThatCannotBeRead)
{
    using Kind = ManifestReadError::Kind;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> write;
        const wchar_t* version;
        Kind kind;  // what the reader says
    };
    // Writes a Manifest.db with one SQL statement; the return codes are not checked.
    const auto sqlite = [](const fs::path& folder, const char* sql) {
        fs::create_directories(folder);
        sqlite3* db = nullptr;
        sqlite3_open((folder / "Manifest.db").c_str(), &db);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
    };
    // Every case must end without records, not encrypted and not parsed, with the expected kind of
    // error.
    const Case cases[] = {
        {"no manifest", [](const fs::path&) {}, L"14.3", Kind::kMissing},
        {"empty manifest", [](const fs::path& f) { WriteFile(f / "Manifest.db", ""); }, L"14.3", Kind::kDamaged},
        {"not a database", [](const fs::path& f) { WriteFile(f / "Manifest.db", "garbage garbage garbage"); },
         L"14.3", Kind::kDamaged},
        {"database header, damaged pages",
         [](const fs::path& f) { WriteFile(f / "Manifest.db", std::string("SQLite format 3\0", 16) + std::string(5000, 'x')); },
         L"14.3", Kind::kDamaged},
        {"no Files table", [&](const fs::path& f) { sqlite(f, "create table Other (a);"); }, L"14.3", Kind::kDamaged},
        {"empty Files table",
         [&](const fs::path& f) {
             // The table exists but has no rows, so the count is 0 and the reader reports damage
             // rather than an empty backup.
             sqlite(f, "create table Files (fileID TEXT, domain TEXT, relativePath TEXT, flags INTEGER, file BLOB);");
         },
         L"14.3", Kind::kDamaged},
        {"Manifest.db of a backup whose version says before 10",
         [](const fs::path& f) { WriteManifestDb(f, MixedFiles()); }, L"", Kind::kMissing},
        {"mbdb of another format version",
         [](const fs::path& f) { WriteFile(f / "Manifest.mbdb", std::string("mbdb\x04\x00", 6) + std::string(80, '\0')); },
         L"8.0", Kind::kDamaged},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets its own folder, a plist that is not encrypted and a fresh parser.
        const fs::path backup = Backup("case" + std::to_string(index++));
        fs::create_directories(backup);
        WriteManifestPlist(backup, {});
        c.write(backup);
        CMbdbFileParser parser;
        const ParseOutcome outcome = run_.Parse(parser, backup, c.version);
        ASSERT_TRUE(outcome.finished) << c.what;
        EXPECT_EQ(outcome.encrypted, 0u) << c.what;
        EXPECT_EQ(outcome.parsed, 0) << c.what;
        EXPECT_EQ(parser.GetAllRecords().count, 0u) << c.what;
        EXPECT_EQ(parser.LastReadError().kind, c.kind) << c.what << ": " << parser.LastReadError().reason;
    }
}

TEST_F(ManifestParserTest, UnreadableManifestPlistAmongGoodOnesCountsAsNotEncrypted)
{
    // Binary, damaged, XML or missing plists all leave the backup read as not encrypted.
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> backups = {
        {"binary", [](const fs::path& f) { WriteManifestPlist(f, {.binary = true}); }},
        {"garbage", [](const fs::path& f) { WriteFile(f / "Manifest.plist", "bplist00 damaged"); }},
        {"xml", [](const fs::path& f) { WriteManifestPlist(f, {.binary = false}); }},
        {"missing", [](const fs::path&) {}},
    };
    for (const auto& [name, writePlist] : backups) {
        ASSERT_TRUE(WriteManifestDb(Backup(name), MixedFiles()));
        writePlist(Backup(name));
        CMbdbFileParser parser;
        const ParseOutcome outcome = run_.Parse(parser, Backup(name), L"15.0");
        EXPECT_EQ(outcome.encrypted, 0u) << name;
        EXPECT_EQ(outcome.parsed, 1) << name;
        // All 13 kept records every time.
        EXPECT_EQ(parser.GetAllRecords().count, 13u) << name;
    }
}

// Every file of the folder with its size, modification time and content.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    // Keys are paths relative to the folder; values join the modification time, to the nanosecond,
    // with the contents, so either touching or rewriting a file changes the snapshot.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        stat(entry.path().c_str(), &info);
        files[fs::relative(entry.path(), folder).string()] =
            std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":" +
            (entry.is_regular_file() ? ReadFile(entry.path()) : std::string("dir"));
    }
    return files;
}

TEST_F(ManifestParserTest, BackupFolderIsLeftUnchanged)
{
    ASSERT_TRUE(WriteManifestDb(Backup(), MixedFiles()));
    // A database in WAL mode, and a stale journal that a normal open would roll back.
    sqlite3* db = nullptr;
    sqlite3_open((Backup() / "Manifest.db").c_str(), &db);
    // In WAL mode an ordinary open would create -wal and -shm files beside the database; the
    // checks below expect none.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    WriteFile(Backup() / "Manifest.db-journal", std::string(512, '\x17'));
    WriteManifestPlist(Backup(), {});
    WriteBackupFile(Backup(), kSmsId, true, "sms");
    const auto before = Snapshot(Backup());

    CMbdbFileParser parser;
    ASSERT_EQ(run_.Parse(parser, Backup(), L"14.3").parsed, 1);
    // The look-ups after the parse must not touch the folder either.
    parser.FindWhatsAppDbs();
    parser.FindWeChatAccounts();
    EXPECT_EQ(Snapshot(Backup()), before);
    EXPECT_FALSE(fs::exists(Backup() / "Manifest.db-wal"));
    EXPECT_FALSE(fs::exists(Backup() / "Manifest.db-shm"));
}

TEST_F(ManifestParserTest, WhatsAppDatabasesAppendedAtEveryCall)
{
    const std::string group = "AppDomainGroup-group.net.whatsapp.WhatsApp.shared";
    // Four files: the root database, its -wal, a copy under Backup/, and another database.
    ASSERT_TRUE(WriteManifestDb(Backup(), {{"", group, "ChatStorage.sqlite", 10},
                                           {"", group, "ChatStorage.sqlite-wal", 10},
                                           {"", group, "Backup/ChatStorage.sqlite", 10},
                                           {"", group, "ContactsV2.sqlite", 10}}));
    WriteManifestPlist(Backup(), {});
    CMbdbFileParser parser;
    ASSERT_EQ(run_.Parse(parser, Backup(), L"14.3").parsed, 1);
    // The chain stays empty until FindWhatsAppDbs is first called.
    EXPECT_EQ(parser.GetWhatsAppDbList(), nullptr);

    const WhatsAppDbList* found = parser.FindWhatsAppDbs();
    // Only the two paths ending exactly in ChatStorage.sqlite count.
    ASSERT_EQ(found->count, 2u);
    std::set<std::string> folders;
    for (const WhatsAppDbRecord* db = found->first; db; db = db->next) {
        folders.emplace(db->folder.View());
        EXPECT_EQ(db->fileName.View().size(), 43u);
        EXPECT_EQ(db->reserved, 0);
    }
    const std::string root = "/var/mobile/Applications/group.net.whatsapp.WhatsApp.shared/";
    EXPECT_EQ(folders, (std::set<std::string>{root, root + "Backup/"}));
    // A second call appends the same two again; the head of the chain stays the first call's.
    EXPECT_EQ(parser.FindWhatsAppDbs()->count, 4u);
    EXPECT_EQ(parser.GetWhatsAppDbList(), found->first);
}

TEST_F(ManifestParserTest, ManyBatchesKeepEveryFileInFileIdOrder)
{
    // Two and a half batches of rows, every tenth a directory and every ninth in a domain
    // without a place on the device.
    std::vector<ManifestDbFile> files;
    std::size_t expected = 0;
    // Rows 0, 10, 20, … are directories and rows 0, 9, 18, … are placeless; a row counts only when
    // it is neither, so rows 0 and 90 count as both and are dropped.
    for (int i = 0; i < 20500; ++i) {
        const bool directory = i % 10 == 0;
        const bool placeless = i % 9 == 0;
        files.push_back({"", placeless ? "SysContainerDomain-x" : "CameraRollDomain",
                         "Media/DCIM/100APPLE/IMG_" + std::to_string(i), directory ? 0u : 100u});
        if (!directory && !placeless) ++expected;
    }
    ASSERT_TRUE(WriteManifestDb(Backup(), files));
    WriteManifestPlist(Backup(), {});
    CMbdbFileParser parser;
    // Version 16.0, so the Manifest.db path with its batches.
    const ParseOutcome outcome = run_.Parse(parser, Backup(), L"16.0");
    ASSERT_EQ(outcome.parsed, 1);
    EXPECT_EQ(parser.GetAllRecords().count, expected);
    EXPECT_EQ(parser.GetFileList(8)->count, expected);
    std::vector<std::string> ids;
    for (const BackupFileRecord* record : *parser.GetFileList(8)) ids.emplace_back(record->fileId.View());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // No record is lost or doubled across batch boundaries.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), expected);
    // Several batches give at least three progress posts.
    EXPECT_GE(outcome.progress.size(), 3u);
    EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
}

TEST_F(ManifestParserTest, NewParseWhileOneRunsAndDestructionWhileParsing)
{
    std::vector<ManifestDbFile> files;
    for (int i = 0; i < 3000; ++i) files.push_back({"", "HomeDomain", "Library/SMS/f" + std::to_string(i), 10});
    ASSERT_TRUE(WriteManifestDb(Backup(), files));
    WriteManifestPlist(Backup(), {});
    {
        CMbdbFileParser parser;
        // The second Start stops and waits for the first parse before starting its own.
        run_.Start(parser, Backup(), L"14.3");
        run_.Start(parser, Backup(), L"14.3");
        // Both parses report their end; the second one is complete.
        const ParseOutcome first = run_.Finish();
        const ParseOutcome second = run_.Finish();
        ASSERT_TRUE(first.finished);
        ASSERT_TRUE(second.finished);
        // The first parse may have been stopped part-way; only the second must be complete.
        EXPECT_EQ(second.parsed, 1);
        EXPECT_EQ(parser.GetAllRecords().count, 3000u);
        EXPECT_EQ(parser.GetFileList(1)->count, 3000u);
    }
    {
        CMbdbFileParser parser;
        // The parser leaves scope while its thread may still be reading.
        run_.Start(parser, Backup(), L"14.3");
    }  // the destructor stops and waits for the parse
}

}  // namespace
