// Hostile and damaged backups through the manifest reader, each built by the test: a
// manifest damaged part-way (its rows before the damage kept, the damage said), a view in
// place of "Files" (an endless recursion), FIFOs and links in place of the manifest or its
// Manifest.plist, a manifest the user may not read. Every parse ends (the test's time-out
// stands guard) and says what kept it from reading the whole manifest.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "backup/manifest/mbdb_file_parser.h"
#include "backup/manifest/tests/backup_builder.h"
#include "backup/manifest/tests/parse_run.h"
#include "platform/plist/tests/hand_laid_plist.h"
#include "platform/testing/ordinary_user.h"

namespace {

using namespace backup_builder;
using Kind = ManifestReadError::Kind;

constexpr std::size_t kManyFiles = 1000;

std::vector<ManifestDbFile> ManyFiles()
{
    std::vector<ManifestDbFile> files;
    for (std::size_t i = 0; i < kManyFiles; ++i) {
        files.push_back({"", "HomeDomain", "Library/SMS/Attachments/file" + std::to_string(i), 100});
    }
    return files;
}

void WriteBytes(const fs::path& path, const hand_laid_plist::Bytes& bytes)
{
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

struct HostileCase {
    const char* name;
    std::function<void(const fs::path& backup, const fs::path& outside)> build;
    bool parsed;
    Kind kind;
    std::size_t files;  // records read; kManyFiles + 1 for "some, not all"
};

class ManifestHostileBackupTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadAppleLibraryFrom(TESSALY_PROGRAM_DIR)); }

    ScopedTempFolder folder_;
    ParseRun run_;
};

TEST_F(ManifestHostileBackupTest, EveryParseEndsAndSaysWhy)
{
    const auto manifestDb = [](const fs::path& backup, const fs::path&) { ASSERT_TRUE(WriteManifestDb(backup, ManyFiles())); };
    const auto linkedOutside = [manifestDb](const char* file) {
        return [manifestDb, file](const fs::path& backup, const fs::path& outside) {
            manifestDb(outside, outside);
            if (fs::exists(backup / file)) fs::remove(backup / file);
            fs::create_symlink(outside / file, backup / file);
        };
    };
    const auto fifo = [](const char* file) {
        return [file](const fs::path& backup, const fs::path&) {
            fs::remove(backup / file);
            ASSERT_EQ(mkfifo((backup / file).c_str(), 0600), 0);
        };
    };
    const auto then = [](auto first, auto second) {
        return [first, second](const fs::path& backup, const fs::path& outside) {
            first(backup, outside);
            second(backup, outside);
        };
    };
    const HostileCase cases[] = {
        {"a whole manifest", manifestDb, true, Kind::kNone, kManyFiles},
        {"a page damaged part-way",
         then(manifestDb,
              [](const fs::path& backup, const fs::path&) {
                  ASSERT_TRUE(DamageAMiddleLeafPage(backup / "Manifest.db"));
              }),
         true, Kind::kDamaged, kManyFiles + 1},
        {"Files an endless view",
         then(manifestDb,
              [](const fs::path& backup, const fs::path&) {
                  sqlite3* db = nullptr;
                  ASSERT_EQ(sqlite3_open((backup / "Manifest.db").c_str(), &db), SQLITE_OK);
                  sqlite3_exec(db,
                               "ALTER TABLE Files RENAME TO Kept; CREATE VIEW Files AS WITH RECURSIVE c(x) AS"
                               " (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT printf('%040d', x) AS fileID,"
                               " 'HomeDomain' AS domain, 'Library/x' AS relativePath, NULL AS file FROM c;",
                               nullptr, nullptr, nullptr);
                  sqlite3_close(db);
              }),
         false, Kind::kDamaged, 0},
        {"Manifest.db a FIFO", then(manifestDb, fifo("Manifest.db")), false, Kind::kRefused, 0},
        {"Manifest.db a link to a manifest outside", linkedOutside("Manifest.db"), false, Kind::kRefused, 0},
        {"Manifest.plist a FIFO", then(manifestDb, fifo("Manifest.plist")), true, Kind::kNone, kManyFiles},
        {"Manifest.plist of 26 levels of shared arrays",
         then(manifestDb,
              [](const fs::path& backup, const fs::path&) {
                  WriteBytes(backup / "Manifest.plist",
                             hand_laid_plist::DictionaryWithChain({{"IsEncrypted", {0x09}}}, 26));
              }),
         true, Kind::kNone, kManyFiles},
    };
    int index = 0;
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path backup = fs::path(folder_.File("case" + std::to_string(index))) / std::string(40, 'e');
        const fs::path outside = folder_.File("outside" + std::to_string(index++));
        fs::create_directories(backup);
        fs::create_directories(outside);
        WriteManifestPlist(backup, {});
        c.build(backup, outside);
        CMbdbFileParser parser;
        const ParseOutcome outcome = run_.Parse(parser, backup, L"14.3");
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.encrypted, 0u);
        EXPECT_EQ(outcome.parsed != 0, c.parsed);
        EXPECT_EQ(parser.LastReadError().kind, c.kind) << parser.LastReadError().reason;
        if (c.files > kManyFiles) {
            EXPECT_GT(parser.GetAllRecords().count, 0u);
            EXPECT_LT(parser.GetAllRecords().count, kManyFiles);
        } else {
            EXPECT_EQ(parser.GetAllRecords().count, c.files);
        }
    }
}

// A manifest the user may not read says so. CI runs as root, whom file modes do not stop:
// the parse then runs as an ordinary user, who may enter the folders, so that only the
// file's own mode stops them.
TEST_F(ManifestHostileBackupTest, PermissionDeniedSaysSo)
{
    const fs::path backup = folder_.File(std::string(40, 'e'));
    ASSERT_TRUE(WriteManifestDb(backup, ManyFiles()));
    WriteManifestPlist(backup, {});
    fs::permissions(folder_.Path(), fs::perms::others_exec, fs::perm_options::add);
    ASSERT_EQ(chmod((backup / "Manifest.db").c_str(), 0), 0);
    const int exitCode = ExitCodeAsOrdinaryUser([&] {
        ParseRun run;
        CMbdbFileParser parser;
        const ParseOutcome outcome = run.Parse(parser, backup, L"14.3");
        const ManifestReadError& error = parser.LastReadError();
        return (outcome.finished && outcome.parsed == 0 ? 0 : 1) | (error.kind == Kind::kUnreadable ? 0 : 2) |
               (error.reason.find("permission denied") != std::string::npos ? 0 : 4);
    });
    EXPECT_EQ(exitCode, 0) << "1: parsed, 2: not unreadable, 4: not said";
}

}  // namespace
