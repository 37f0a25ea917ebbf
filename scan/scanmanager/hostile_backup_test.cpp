// Hostile and damaged backups through a whole scan, each built by the test: a view in place
// of a table (an endless recursion), a FIFO or a link in place of a database, a link at a
// prefix folder, a damaged database. Each skipped type is reported with its reason, the
// other types are read, nothing comes from outside the backup, no hang (the test's
// time-out stands guard), and no copy of a database stays in the temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "backup/files/file_parser.h"
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scan_library.h"
#include "scan/scanmanager/core/database_copy_folder.h"
#include "scan/scanmanager/scan_run.h"
#include "scan/scanmanager/core/scanner_test_support.h"

namespace {

namespace fs = std::filesystem;

// Device paths that the fake manifest answers for, each paired with a backup file name below.
constexpr const char* kSmsPath = "/var/mobile/Library/SMS/sms.db";
constexpr const char* kCalendarPath = "/var/mobile/Library/Calendar/Calendar.sqlitedb";
// Backup file names of the form "<2 chars>/<40 chars>". Scan creates the 3d and 4e prefix folders
// they lie in.
const std::string kSmsName = "3d/3d" + std::string(38, '0');
const std::string kCalendarName = "4e/4e" + std::string(38, '0');
// Body of the sms.db built outside the backup. Finding it among the read messages means the scan
// left the backup.
const std::string kOutsideText = "read from outside the backup";

// Builds the smallest message schema with one handle, one chat joined to it and one message in
// that chat. The text goes into the SQL unescaped, so it must contain no quote.
std::string SmsSql(const std::string& text)
{
    return "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT NOT NULL, service TEXT);"
           "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, guid TEXT, chat_identifier TEXT, display_name TEXT);"
           "CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER);"
           "CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);"
           "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT, text TEXT, handle_id INTEGER, date INTEGER,"
           " is_from_me INTEGER);"
           "INSERT INTO handle VALUES (1, '+19195790479', 'SMS');"
           "INSERT INTO chat VALUES (1, 'SMS;-;+19195790479', '+19195790479', NULL);"
           "INSERT INTO chat_handle_join VALUES (1, 1);"
           "INSERT INTO message VALUES (1, 'a', '" + text + "', 1, 0, 0);"
           "INSERT INTO chat_message_join VALUES (1, 1);";
}

// A good calendar with one item. Each case uses it to check that another type is still read when
// sms.db is hostile.
constexpr const char* kCalendarSql =
    "CREATE TABLE Calendar (ROWID INTEGER PRIMARY KEY, title TEXT);"
    "CREATE TABLE CalendarItem (ROWID INTEGER PRIMARY KEY, summary TEXT, description TEXT, start_date REAL,"
    " end_date REAL, calendar_id INTEGER, entity_type INTEGER, due_date REAL, completion_date REAL);"
    "INSERT INTO Calendar VALUES (1, 'Home');"
    "INSERT INTO CalendarItem VALUES (1, 'Dentist', NULL, 600000000, 600001800, 1, 2, NULL, NULL);";

// A recursive CTE with no end condition. A view built on it yields rows without end, so reading it
// unguarded never finishes.
constexpr const char* kEndless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)";

// The manifest reader's answers: the two databases under their backup file names.
class FakeManifest final : public IFileParser {
public:
    // Answers only the two paths under their categories. Its 44 bytes hold the 2-character prefix,
    // the slash, the 40-character id and the terminating zero.
    bool GetFilePath(std::uint32_t category, const char* devicePath, char* name) override
    {
        const std::string* found = category == 1 && std::string(devicePath) == kSmsPath        ? &kSmsName
                                   : category == 6 && std::string(devicePath) == kCalendarPath ? &kCalendarName
                                                                                                : nullptr;
        if (!found) return false;
        std::snprintf(name, 44, "%s", found->c_str());
        return true;
    }
    FileList* GetFileList(std::uint32_t) override { return nullptr; }
    WxAccountList* FindWeChatAccounts() override { return nullptr; }
    WxAccountList* GetWeChatAccounts() override { return nullptr; }
    WhatsAppDbList* FindWhatsAppDbs() override { return nullptr; }
    WhatsAppDbList* GetWhatsAppDbs() override { return nullptr; }
    StringList* GetReminderStoreFiles() override { return nullptr; }
};

class Recorder final : public IScanProgress {
public:
    // Counts the chains of each type. For messages, it gathers the body of every message in every
    // conversation, so a case can look for "hello", "spam" or the outside text.
    int OnScanData(int type, void* first) override
    {
        ++chains[type];
        if (type == DataTypeSms) {
            for (auto* c = static_cast<const SmsConversationRecord*>(first); c; c = c->next) {
                for (auto* m = c->firstMessage; m; m = m->next) messages.insert(Str(m->body));
            }
        }
        return 1;
    }
    int OnScanProgress(int type, int phase, int, int, int value5, int, int) override
    {
        // Only skip reports are kept, keyed by type with the fifth value as the reason. A later
        // skip of the same type overwrites an earlier one.
        if (phase == kScanPhaseSkipped) skipped[type] = value5;
        return 0;
    }
    std::map<int, int> chains;
    std::map<int, int> skipped;
    std::set<std::string> messages;
};

// One hostile case: its name for the trace, how it builds sms.db, and the skip reason the scan
// must report.
struct ScanCase {
    const char* name;
    // Builds the hostile sms.db in the backup; `outside` is a folder beside the backup.
    std::function<void(const std::string& backup, const std::string& outside)> build;
    int skipReason;  // 0: the messages are read
};

class ScanHostileBackupTest : public testing::Test {
protected:
    // TMPDIR is pointed at the test's own folder, so leftover copy folders can be listed after
    // each scan. The earlier value is kept for TearDown.
    void SetUp() override
    {
        // The scan's scratch folders go under a temporary folder of the test's own.
        temporary_ = root_.File("tmp");
        fs::create_directories(temporary_);
        previousTemporary_ = getenv("TMPDIR") ? getenv("TMPDIR") : "";
        setenv("TMPDIR", temporary_.c_str(), 1);
    }
    void TearDown() override
    {
        // An empty saved value restores TMPDIR as unset, even if it was set to an empty string
        // before.
        if (previousTemporary_.empty()) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", previousTemporary_.c_str(), 1);
        }
    }

    // A fresh backup with a good calendar, and the sms.db the case builds; then a scan.
    Recorder Scan(const std::function<void(const std::string&, const std::string&)>& build)
    {
        const std::string backup = root_.File("backup");
        const std::string outside = root_.File("outside");
        // Each scan starts from empty backup and outside folders, so a FIFO, link or damaged file
        // from one case cannot carry over into the next.
        fs::remove_all(backup);
        fs::remove_all(outside);
        fs::create_directories(backup + "/3d");
        fs::create_directories(backup + "/4e");
        fs::create_directories(outside);
        // The outside sms.db is built before the case runs, so the link cases have a real database
        // with kOutsideText to point at.
        ExecuteSql(backup + "/" + kCalendarName, kCalendarSql);
        ExecuteSql(outside + "/sms.db", SmsSql(kOutsideText));
        build(backup, outside);

        FakeManifest manifest;
        Recorder recorder;
        RecordArena arena;
        // It is never set. A scan that hangs is caught only by the test's time-out.
        const std::atomic<bool> stop{false};
        ScanRequest request;
        // Only messages and calendar are asked for, the two types the fake manifest answers for.
        request.typeMask = DataTypeSms | DataTypeCalendar;
        request.backupFolder = backup + "/";
        request.iosMajorVersion = 15;
        request.progress = &recorder;
        request.files = &manifest;
        RunScan(request, arena, stop);
        EXPECT_EQ(recorder.chains[0], 1) << "every scan ends with type 0";
        EXPECT_EQ(recorder.chains[DataTypeCalendar], 1) << "the other type is read";
        EXPECT_FALSE(recorder.messages.count(kOutsideText)) << "read from outside the backup";
        // Any entry left under the redirected TMPDIR is a copy or folder that the scan did not
        // remove.
        for (const auto& entry : fs::directory_iterator(temporary_)) {
            ADD_FAILURE() << "left in the temporary folder: " << entry.path();
        }
        return recorder;
    }

    ScanTestFolder root_;
    std::string temporary_;
    std::string previousTemporary_;
};

TEST_F(ScanHostileBackupTest, EachSkippedTypeIsSaidAndNothingComesFromOutside)
{
    // Turns SQL into a build step that writes it into the backup's sms.db.
    const auto sms = [](const std::string& sql) {
        return [sql](const std::string& backup, const std::string&) { ExecuteSql(backup + "/" + kSmsName, sql); };
    };
    // The view cases swap a table for an endless view. The scan must skip the type as damaged, and
    // any "spam" body would show that a view was read.
    const ScanCase cases[] = {
        {"good messages", sms(SmsSql("hello")), 0},
        {"message an endless view",
         sms(SmsSql("hello") + "DROP TABLE message; CREATE VIEW message AS " + kEndless +
             " SELECT x AS ROWID, x AS guid, 'spam' AS text, 1 AS handle_id, 0 AS date, 0 AS is_from_me FROM c;"),
         kScanSkipDamaged},
        {"handle an endless view",
         sms(SmsSql("hello") + "DROP TABLE handle; CREATE VIEW handle AS " + kEndless +
             " SELECT x AS ROWID, 'spam' AS id, 'SMS' AS service FROM c;"),
         kScanSkipDamaged},
        {"a damaged header",
         [](const std::string& backup, const std::string&) {
             // The file begins with SQLite's header text, but every following byte is 0x7f.
             std::ofstream(backup + "/" + kSmsName) << "SQLite format 3" << std::string(200, '\x7f');
         },
         kScanSkipDamaged},
        {"a page overwritten",
         [](const std::string& backup, const std::string&) {
             // Nearly 600 messages make the database span several pages. Overwriting its last 4096
             // bytes then damages data and leaves the beginning of the file intact.
             std::string rows = "BEGIN;";
             for (int i = 2; i < 600; ++i) {
                 rows += "INSERT INTO message VALUES (" + std::to_string(i) + ", 'g', 'filler text', 1, 0, 0);";
             }
             ExecuteSql(backup + "/" + kSmsName, SmsSql("hello") + rows + "COMMIT;");
             std::fstream file(backup + "/" + kSmsName, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(-4096, std::ios::end);
             const std::string garbage(4096, '\x5a');
             file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
         },
         kScanSkipDamaged},
        {"a FIFO", [](const std::string& backup, const std::string&) {
             // Opening a FIFO for reading blocks until a writer appears, so the scan must refuse
             // it rather than open it.
             ASSERT_EQ(mkfifo((backup + "/" + kSmsName).c_str(), 0600), 0);
         },
         kScanSkipRefused},
        {"a link to a database outside", [](const std::string& backup, const std::string& outside) {
             // The backup's file name links to the outside database. Following the link would read
             // kOutsideText.
             fs::create_symlink(outside + "/sms.db", backup + "/" + kSmsName);
         },
         kScanSkipRefused},
        {"a link at the prefix folder", [](const std::string& backup, const std::string& outside) {
             // Here the file itself is ordinary, but its prefix folder links outside to a real
             // database under the same name. A check on the last path part alone would therefore
             // pass.
             fs::create_directories(outside + "/3d");
             fs::copy_file(outside + "/sms.db", outside + "/" + kSmsName);
             fs::remove_all(backup + "/3d");
             fs::create_symlink(outside + "/3d", backup + "/3d");
         },
         kScanSkipRefused},
    };
    // SCOPED_TRACE tags every failure in this iteration with the case's name.
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder = Scan(c.build);
        if (c.skipReason == 0) {
            EXPECT_TRUE(recorder.skipped.empty());
            EXPECT_TRUE(recorder.messages.count("hello"));
        } else {
            // The map must hold exactly one skip: messages with the case's reason. A skipped
            // calendar would fail here too.
            EXPECT_EQ(recorder.skipped, (std::map<int, int>{{DataTypeSms, c.skipReason}}));
            EXPECT_FALSE(recorder.messages.count("spam")) << "a view was read";
        }
    }
}

// Copy folders a killed scan left are removed at the next scan's start; a running scan's
// folder, and anything else, stays.
TEST_F(ScanHostileBackupTest, StaleCopyFoldersOfThisProgramAreRemoved)
{
    // Makes a folder with one file inside, sets its mode, and returns its path.
    const auto make = [&](const std::string& name, mode_t mode) {
        const std::string folder = temporary_ + "/" + name;
        fs::create_directories(folder);
        std::ofstream(folder + "/database1.sqlite") << "a user's messages";
        chmod(folder.c_str(), mode);
        return folder;
    };
    // The test expects only this folder to go. The others are locked as running, open to others
    // (0755), under another prefix, or reached through a link.
    const std::string stale = make("tessaly-scan-Ab12Cd", 0700);
    const std::string running = make("tessaly-scan-Xy34Zw", 0700);
    const std::string open = make("tessaly-scan-Op56Qr", 0755);
    const std::string other = make("tessaly-scanner-aaaaaa", 0700);
    const std::string target = make("target", 0700);
    fs::create_symlink(target, temporary_ + "/tessaly-scan-Ln78Kx");
    // An exclusive flock on the folder stands for a running scan. LOCK_NB makes the test fail
    // rather than wait if the lock cannot be taken.
    const UniqueFd runningLock(::open(running.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(flock(runningLock.get(), LOCK_EX | LOCK_NB), 0);

    RemoveStaleCopyFolders(temporary_);
    EXPECT_FALSE(fs::exists(stale));
    // symlink_status tests the link itself, so the kept link is checked apart from its target.
    for (const std::string& kept : {running, open, other, target, temporary_ + "/tessaly-scan-Ln78Kx"}) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
    }
    // The target's contents must survive, so removal must not have gone through the link.
    EXPECT_TRUE(fs::exists(target + "/database1.sqlite"));
    chmod(open.c_str(), 0700);
}

}  // namespace
