// Local backups: backup folders built the way iOS backups lie on disk, with Manifest.plist
// written by libplist in binary or XML form.
#include "backup/local/local_backup_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup/local/backup_date.h"
#include "device/apple_library.h"
#include "foundation/settings/process_values.h"
#include "platform/testing/scoped_drive_table.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

namespace {

namespace fs = std::filesystem;

// These are the options for one test Manifest.plist. The defaults give a binary list with a full
// Lockdown dictionary, no IsEncrypted key, and an Applications dictionary without WeChat.
struct ManifestContent {
    bool binary = true;
    std::optional<bool> encrypted = std::nullopt;
    bool lockdown = true;
    std::string deviceName = "Anna's iPhone";
    const char* wechatVersion = nullptr;  // null: no com.tencent.xin entry
};

// Creates any missing parent folders, then writes the bytes as given, truncating any earlier
// content.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Builds the dictionary with libplist and serialises it. Applications is always written, even when
// empty, so a missing WeChat entry is tested one level down.
void WriteManifestPlist(const fs::path& folder, const ManifestContent& content)
{
    plist_t root = plist_new_dict();
    if (content.encrypted) plist_dict_set_item(root, "IsEncrypted", plist_new_bool(*content.encrypted));
    // Version is not among the keys ReadManifestPlist reads.
    plist_dict_set_item(root, "Version", plist_new_string("10.0"));
    if (content.lockdown) {
        plist_t lockdown = plist_new_dict();
        plist_dict_set_item(lockdown, "DeviceName", plist_new_string(content.deviceName.c_str()));
        plist_dict_set_item(lockdown, "ProductType", plist_new_string("iPhone14,2"));
        plist_dict_set_item(lockdown, "ProductVersion", plist_new_string("17.3"));
        plist_dict_set_item(lockdown, "SerialNumber", plist_new_string("SERIAL0001"));
        plist_dict_set_item(root, "Lockdown", lockdown);
    }
    plist_t applications = plist_new_dict();
    if (content.wechatVersion) {
        plist_t wechat = plist_new_dict();
        plist_dict_set_item(wechat, "CFBundleVersion", plist_new_string(content.wechatVersion));
        plist_dict_set_item(applications, "com.tencent.xin", wechat);
    }
    plist_dict_set_item(root, "Applications", applications);
    // libplist allocates the serialised bytes; they are copied into a string and then freed with
    // std::free.
    char* bytes = nullptr;
    uint32_t length = 0;
    if (content.binary) {
        plist_to_bin(root, &bytes, &length);
    } else {
        plist_to_xml(root, &bytes, &length);
    }
    WriteFile(folder / "Manifest.plist", std::string(bytes, length));
    std::free(bytes);
    plist_free(root);
}

// The lists read only the test's folders: a home, an application-data folder and drives of
// its own, none of the machine's.
class LocalBackupTest : public testing::Test {
protected:
    // The Apple library is loaded first, since ReadManifestPlist returns false without it. HOME
    // and AppDataFolder then point into the test's own folder, so the roots scanned by the
    // constructor are the test's.
    void SetUp() override
    {
        ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
        ASSERT_EQ(LoadAppleMobileDeviceLibrary(), kAppleLibraryLoaded);
        // The old HOME is kept in an optional so that TearDown can tell an unset variable from an
        // empty one.
        if (const char* home = std::getenv("HOME")) m_savedHome = home;
        ::setenv("HOME", m_user.File("home").c_str(), 1);
        m_savedAppData = AppDataFolder;
        AppDataFolder = Utf8ToWide(m_user.File("appdata"));
    }
    void TearDown() override
    {
        if (m_savedHome) ::setenv("HOME", m_savedHome->c_str(), 1);
        else ::unsetenv("HOME");
        AppDataFolder = m_savedAppData;
    }

    ScopedTempFolder m_user;
    ScopedDriveTable m_drives;
    std::optional<std::string> m_savedHome;
    std::wstring m_savedAppData;
};

// Both identifiers are 40 characters long, so ScanRoot takes their folders by name; B sorts after
// A in byte order.
const std::string kUdidA(40, 'a');
const std::string kUdidB = std::string(39, 'b') + "1";

TEST_F(LocalBackupTest, ScanRootTakesReadableBackupFoldersOnly)
{
    ScopedTempFolder temp;
    const fs::path root = temp.Path();
    // Listed: a device-id folder without any manifest.
    WriteManifestPlist(root / kUdidA, {.encrypted = true, .wechatVersion = "8.0.44"});
    // Listed: other names holding a manifest file, XML or binary, IsEncrypted false or missing.
    WriteManifestPlist(root / "short-db", {.binary = false, .encrypted = false});
    // Only the name of Manifest.db matters to HoldsManifestFile, not its content.
    WriteFile(root / "short-db/Manifest.db", "x");
    // 1100 characters overflow the 1024-byte text buffer, yet the record is still read because
    // Lockdown is present.
    WriteManifestPlist(root / "short-mbdb", {.deviceName = std::string(1100, 'n')});
    WriteFile(root / "short-mbdb/Manifest.mbdb", "x");
    // Not listed: the manifest name in the wrong case, a folder named like a manifest, no
    // manifest at all.
    WriteManifestPlist(root / "short-lower", {});
    // Names are compared byte for byte, so manifest.db does not count.
    WriteFile(root / "short-lower/manifest.db", "x");
    WriteManifestPlist(root / "short-dir", {});
    // A folder named Manifest.db fails HoldsManifestFile's check that the entry is not a
    // directory.
    fs::create_directories(root / "short-dir/Manifest.db");
    WriteManifestPlist(root / "short-none", {});
    // Not listed: device-id folders whose Manifest.plist has no Lockdown, is no property
    // list, is a folder, or is missing. They do not stop the others.
    WriteManifestPlist(root / (std::string(40, 'c')), {.lockdown = false});
    WriteFile(root / (std::string(40, 'd') + "/Manifest.plist"), "not a property list");
    // A Manifest.plist that is a folder cannot be read as a file, so the record fails.
    fs::create_directories(root / (std::string(40, 'e') + "/Manifest.plist"));
    fs::create_directories(root / std::string(40, 'f'));
    // A file named with forty zeros is no folder, so SubfolderNames leaves it out.
    WriteFile(root / std::string(40, '0'), "a file, not a folder");

    CLocalBackupList list;
    // The constructor has already scanned the test's roots. Counting from this size keeps the
    // assertions independent of what it found.
    const std::size_t before = list.Backups().size();
    list.ScanRoot(Utf8ToWide(root.string()));
    // Subfolders are visited in byte order, so the three listed arrive as kUdidA, short-db, then
    // short-mbdb.
    ASSERT_EQ(list.Backups().size(), before + 3);
    const LocalBackupInfo& udid = *list.Backups()[before];
    const LocalBackupInfo& db = *list.Backups()[before + 1];
    const LocalBackupInfo& mbdb = *list.Backups()[before + 2];

    EXPECT_EQ(udid.folderName, kUdidA);
    EXPECT_EQ(udid.rootFolder, root.string() + "/");
    EXPECT_EQ(udid.backupFolder, (root / kUdidA).string());
    EXPECT_EQ(udid.deviceName, "Anna's iPhone");
    EXPECT_EQ(udid.productType, "iPhone14,2");
    EXPECT_EQ(udid.productVersion, "17.3");
    EXPECT_EQ(udid.serialNumber, "SERIAL0001");
    EXPECT_EQ(udid.wechatVersion, "8.0.44");
    EXPECT_EQ(udid.isEncrypted, 1);
    EXPECT_EQ(udid.readOk, 1);
    EXPECT_FALSE(udid.backupDate.empty());

    EXPECT_EQ(db.folderName, "short-db");
    EXPECT_EQ(db.isEncrypted, 0);
    EXPECT_EQ(db.wechatVersion, "");
    EXPECT_EQ(db.deviceName, "Anna's iPhone");

    EXPECT_EQ(mbdb.folderName, "short-mbdb");
    EXPECT_EQ(mbdb.isEncrypted, 0);
    EXPECT_EQ(mbdb.deviceName, "");  // longer than the text buffer
    EXPECT_EQ(mbdb.productType, "iPhone14,2");

    // A folder picked by hand: added when readable, refused otherwise.
    EXPECT_NE(list.AddBackup(L"short-none", Utf8ToWide(root.string())), nullptr);
    // AddBackup checks neither the name nor a manifest file. short-none was taken above because
    // its Manifest.plist is readable. The 'c' folder lacks Lockdown, so it returns null and is not
    // appended.
    EXPECT_EQ(list.AddBackup(Utf8ToWide(std::string(40, 'c')), Utf8ToWide(root.string())), nullptr);
    EXPECT_EQ(list.Backups().size(), before + 4);
}

TEST_F(LocalBackupTest, RootsInOrderAppDataThenHome)
{
    const std::string appData = m_user.File("appdata");
    const std::string home = m_user.File("home");
    WriteManifestPlist(appData + "/Apple Computer/MobileSync/backup/" + kUdidB, {});
    WriteManifestPlist(home + "/Apple/MobileSync/backup/" + kUdidB, {.binary = false});
    WriteManifestPlist(home + "/Apple/MobileSync/backup/" + kUdidA, {});
    // A drive with the own engine's work folder, and one without.
    const std::string drive = m_user.File("drive");
    // The test's drive table places this drive's work root at the drive itself, as the expected
    // roots show.
    WriteManifestPlist(drive + "/qo-Tessalia Temp Backup/" + kUdidA, {.deviceName = "On the drive"});
    m_drives.AddDrive(drive);

    const std::vector<std::wstring> roots = LocalBackupRoots();
    EXPECT_EQ(roots, (std::vector<std::wstring>{Utf8ToWide(appData) + L"/Apple Computer/MobileSync/backup",
                                                Utf8ToWide(home) + L"/Apple/MobileSync/backup",
                                                Utf8ToWide(drive) + L"/qo-Tessalia Temp Backup"}));
    // A work folder is a root only while it exists; it is written again before the list below is
    // built.
    fs::remove_all(drive + "/qo-Tessalia Temp Backup");
    EXPECT_EQ(LocalBackupRoots().size(), 2u);
    WriteManifestPlist(drive + "/qo-Tessalia Temp Backup/" + kUdidA, {.deviceName = "On the drive"});

    const CLocalBackupList list;
    EXPECT_EQ(list.MobileSyncFolder(), roots[0]);
    // Each root's subfolders come in byte order, so the list reads: appData B, home A, home B,
    // drive A.
    ASSERT_EQ(list.Backups().size(), 4u);
    EXPECT_EQ(list.Backups()[0]->backupFolder, appData + "/Apple Computer/MobileSync/backup/" + kUdidB);
    EXPECT_EQ(list.Backups()[1]->folderName, kUdidA);
    EXPECT_EQ(list.Backups()[2]->backupFolder, home + "/Apple/MobileSync/backup/" + kUdidB);
    EXPECT_EQ(list.Backups()[3]->deviceName, "On the drive");
}

TEST_F(LocalBackupTest, EncryptedFixtureBackup)
{
    CLocalBackupList list;
    const std::size_t before = list.Backups().size();
    // The fixture folder's name has 40 characters, so it is listed by its length alone.
    list.ScanRoot(Utf8ToWide(std::string(TESSALY_TESTDATA_DIR) + "/encrypted-backup"));
    ASSERT_EQ(list.Backups().size(), before + 1);
    const LocalBackupInfo& backup = *list.Backups().back();
    EXPECT_EQ(backup.folderName, "4f076a9c9ceb8d154775677575a1615d587d29ee");
    EXPECT_EQ(backup.deviceName, "Fixture iPhone");
    EXPECT_EQ(backup.productType, "iPhone12,1");
    EXPECT_EQ(backup.productVersion, "14.3");
    EXPECT_EQ(backup.serialNumber, "F00FIXTURE01");
    EXPECT_EQ(backup.isEncrypted, 1);
    EXPECT_EQ(backup.wechatVersion, "");
}

TEST_F(LocalBackupTest, NothingIsReadWithoutTheLibrary)
{
    ScopedTempFolder temp;
    WriteManifestPlist(temp.File(kUdidA), {.encrypted = true});
    // With the library freed, ReadManifestPlist returns before setting isEncrypted, even though
    // the file says true. The next test's SetUp loads the library again.
    FreeAppleMobileDeviceLibrary();
    LocalBackupInfo scratch;
    EXPECT_FALSE(scratch.ReadManifestPlist(temp.File(kUdidA + "/Manifest.plist")));
    EXPECT_EQ(scratch.isEncrypted, 0);
}

TEST(BackupDate, LocalTimeOfTheZone)
{
    // TZ strings count the offset west of UTC. UTC+5 gives 12:30 for 17:30 UTC, and UTC-8 crosses
    // into the next day and year, printed without leading zeros.
    const struct {
        const char* zone;
        std::time_t time;
        const char* text;
    } cases[] = {
        {"UTC-8", 1609435800, "2021/1/1 01:30:00"},  // 2020-12-31 17:30:00 UTC, eight hours east
        {"UTC-8", 1556914507, "2019/5/4 04:15:07"},  // 2019-05-03 20:15:07 UTC
        {"UTC", 1609435800, "2020/12/31 17:30:00"},
        {"UTC+5", 1609435800, "2020/12/31 12:30:00"},
    };
    // The caller's TZ is saved and later restored, or unset again, with tzset run after each
    // change so that later tests keep their zone.
    const char* saved = std::getenv("TZ");
    const std::string previous = saved ? saved : "";
    for (const auto& c : cases) {
        setenv("TZ", c.zone, 1);
        tzset();
        EXPECT_EQ(FormatBackupDate(c.time), c.text) << c.zone;
    }
    if (saved) {
        setenv("TZ", previous.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// Info.plist as iTunes writes it, XML or binary, with "Last Backup Date" (seconds since
// 2001-01-01) when given.
void WriteInfoPlist(const fs::path& folder, std::optional<double> lastBackupDate, bool binary = false)
{
    // The fractional date is split into whole seconds and microseconds for plist_new_date:
    // 578607307.25 gives 578607307 and 250000.
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "Device Name", plist_new_string("Anna's iPhone"));
    plist_dict_set_item(root, "Product Type", plist_new_string("iPhone14,2"));
    if (lastBackupDate) {
        const auto seconds = static_cast<int32_t>(*lastBackupDate);
        plist_dict_set_item(root, "Last Backup Date",
                            plist_new_date(seconds, static_cast<int32_t>((*lastBackupDate - seconds) * 1e6)));
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    if (binary) plist_to_bin(root, &bytes, &length);
    else plist_to_xml(root, &bytes, &length);
    WriteFile(folder / "Info.plist", std::string(bytes, length));
    std::free(bytes);
    plist_free(root);
}

TEST(BackupDate, TheBackupsOwnDateFromInfoPlist)
{
    ScopedTempFolder temp;
    const fs::path folder = temp.Path();
    struct Case {
        const char* label;
        std::function<void()> write;
        std::optional<std::time_t> date;
    };
    // The cases run in order on one file, so each writer replaces what the one before it left. The
    // folder case must come before the missing case, which removes the folder with remove_all. For
    // xml, 578607307.25 plus 978307200 floors to 1556914507.
    const Case cases[] = {
        {"xml", [&] { WriteInfoPlist(folder, 578607307.25); }, 1556914507},  // 2019-05-03 20:15:07.25 UTC
        {"binary", [&] { WriteInfoPlist(folder, 578607307.0, true); }, 1556914507},
        {"before 2001", [&] { WriteInfoPlist(folder, -86400.0); }, 978220800},
        {"no date", [&] { WriteInfoPlist(folder, std::nullopt); }, std::nullopt},
        {"a text for a date",
         [&] {
             // A string under the key fails the date kind check, so the call returns false.
             WriteFile(folder / "Info.plist",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Last Backup "
                       "Date</key><string>2019-05-03</string></dict></plist>");
         },
         std::nullopt},
        {"no property list", [&] { WriteFile(folder / "Info.plist", "<?xml version"); }, std::nullopt},
        {"a folder", [&] { fs::remove(folder / "Info.plist"); fs::create_directory(folder / "Info.plist"); },
         std::nullopt},
        {"missing", [&] { fs::remove_all(folder / "Info.plist"); }, std::nullopt},
    };
    for (const Case& c : cases) {
        c.write();
        std::time_t time = 0;
        EXPECT_EQ(LastBackupDate((folder / "Info.plist").string(), time), c.date.has_value()) << c.label;
        if (c.date) {
            EXPECT_EQ(time, *c.date) << c.label;
        }
    }
}

TEST_F(LocalBackupTest, TheListedDateIsTheBackupsOwnAndTheFileTimeOnlyWithoutIt)
{
    ScopedTempFolder temp;
    const fs::path root = temp.Path();
    WriteManifestPlist(root / kUdidA, {});
    WriteInfoPlist(root / kUdidA, 578607307.0);
    WriteManifestPlist(root / kUdidB, {});
    WriteInfoPlist(root / kUdidB, std::nullopt);
    // This sets access and modification times only. B's expected text comes from ManifestFileTime
    // itself, because a file system that keeps birth times reports the creation time instead.
    const timespec times[2] = {{1609435800, 0}, {1609435800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root / kUdidB / "Manifest.plist").c_str(), times, 0), 0);

    CLocalBackupList list;
    const std::size_t before = list.Backups().size();
    list.ScanRoot(Utf8ToWide(root.string()));
    ASSERT_EQ(list.Backups().size(), before + 2);
    // Info.plist wins for A, even though A's Manifest.plist has a fresh file time.
    EXPECT_EQ(list.Backups()[before]->backupDate, FormatBackupDate(1556914507));
    std::time_t fileTime = 0;
    ASSERT_TRUE(ManifestFileTime((root / kUdidB / "Manifest.plist").string(), fileTime));
    EXPECT_EQ(list.Backups()[before + 1]->backupDate, FormatBackupDate(fileTime));
}

TEST_F(LocalBackupTest, RefreshFindsNewBackupsAndKeepsTheFoldersPickedByHand)
{
    ScopedTempFolder appData;
    ScopedTempFolder picked;
    // This overrides the value set in SetUp; TearDown restores the original, not this one.
    AppDataFolder = Utf8ToWide(appData.Path());
    const fs::path root = appData.File("Apple Computer/MobileSync/backup");
    WriteManifestPlist(root / kUdidA, {});
    WriteManifestPlist(fs::path(picked.Path()) / "by-hand", {.deviceName = "Picked"});

    CLocalBackupList list;
    // Keeps only records under this test's two folders, ignoring any from other roots.
    auto folders = [&] {
        std::vector<std::string> names;
        for (const auto& backup : list.Backups())
            if (backup->backupFolder.starts_with(appData.Path()) || backup->backupFolder.starts_with(picked.Path()))
                names.push_back(backup->folderName);
        return names;
    };
    EXPECT_EQ(folders(), std::vector<std::string>{kUdidA});
    ASSERT_NE(list.AddPickedBackup(L"by-hand", Utf8ToWide(picked.Path()) + L"/"), nullptr);
    // Picked again, and a backup under a root picked by hand too: each listed once.
    ASSERT_NE(list.AddPickedBackup(L"by-hand", Utf8ToWide(picked.Path()) + L"/"), nullptr);
    // kUdidA is also found by the root scan. Refresh skips a picked folder whose normalised path
    // matches a scanned record, and picked_ stores each name and root once.
    ASSERT_NE(list.AddPickedBackup(Utf8ToWide(kUdidA), Utf8ToWide(root.string())), nullptr);
    // An unreadable folder returns null and is not remembered as picked.
    EXPECT_EQ(list.AddPickedBackup(L"nothing", Utf8ToWide(picked.Path())), nullptr);

    // A backup made while the program runs, one removed.
    WriteManifestPlist(root / kUdidB, {});
    // Refresh clears the records, scans the roots, then re-reads the picked folders. That gives
    // kUdidA and kUdidB in byte order, then by-hand.
    list.Refresh();
    EXPECT_EQ(folders(), (std::vector<std::string>{kUdidA, kUdidB, "by-hand"}));
    fs::remove_all(root / kUdidA);
    fs::remove_all(fs::path(picked.Path()) / "by-hand");
    // Picked folders that no longer read return null from AddBackup, so they drop out of the list.
    list.Refresh();
    EXPECT_EQ(folders(), std::vector<std::string>{kUdidB});
}

TEST(BackupDate, BirthTimeWinsOverModificationTime)
{
    ScopedTempFolder temp;
    const fs::path file = temp.File("Manifest.plist");
    WriteFile(file, "x");
    const timespec times[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    struct statx info {};
    // statx is asked whether this file system reports a birth time, to choose which expectation
    // applies.
    ASSERT_EQ(statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &info), 0);
    std::time_t time = 0;
    ASSERT_TRUE(ManifestFileTime(file.string(), time));
    if (info.stx_mask & STATX_BTIME) {
        // The birth time is the file's creation in this run and is unaffected by utimensat, so it
        // lies near the current clock.
        EXPECT_NEAR(static_cast<double>(time), static_cast<double>(std::time(nullptr)), 120);
    } else {
        // Without a birth time, the modification time set above is returned.
        EXPECT_EQ(time, 978307200);
    }
    // A missing file makes statx fail, so the call returns false.
    EXPECT_FALSE(ManifestFileTime(temp.File("missing"), time));
}

}  // namespace
