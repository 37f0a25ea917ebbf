// File ids, backup file names, domains and categories of backup files.
#include <gtest/gtest.h>

#include "backup/files/backup_file_category.h"
#include "backup/files/backup_file_names.h"

namespace {

// Compares BackupFileId with ids recorded from real backups. A change to the hashed input, such as
// the separator, the encoding or the digit case, fails here.
TEST(BackupFileId, WellKnownFilesOfRealBackups)
{
    struct Case {
        const char* domain;
        const char* path;
        const char* id;
    };
    const Case cases[] = {
        {"HomeDomain", "Library/SMS/sms.db", "3d0d7e5fb2ce288813306e4d4636395e047a3d28"},
        {"HomeDomain", "Library/AddressBook/AddressBook.sqlitedb",
         "31bb7ba8914766d4ba40d6dfb6113c8b614be442"},
        {"HomeDomain", "Library/CallHistoryDB/CallHistory.storedata",
         "5a4935c78a5255723f707230a451d79c540d2741"},
        {"CameraRollDomain", "Media/PhotoData/Photos.sqlite",
         "12b144c0bd44f2b3dffd9186d3f9c05b917cee25"},
    };
    for (const Case& c : cases) EXPECT_EQ(BackupFileId(c.domain, c.path), c.id) << c.path;
}

TEST(BackupFileName, OnlyValidIdsBecomeNamesUnderTheVersionRule)
{
    const std::string id = "3d0d7e5fb2ce288813306e4d4636395e047a3d28";
    EXPECT_EQ(BackupFileName(id, 9), id);
    // 0 is what IosMajorVersion returns for an unreadable version, so it must keep the flat name.
    EXPECT_EQ(BackupFileName(id, 0), id);
    EXPECT_EQ(BackupFileName(id, 10), "3d/" + id);
    // Two digits, the slash and 40 digits.
    EXPECT_EQ(BackupFileName(id, 17).size(), 43u);

    // Each case has the wrong length or a character outside 0-9, a-f and A-F. The 40-character
    // path with slashes and dots shows that length alone is not enough.
    const char* rejected[] = {
        "",
        "3d0d7e5fb2ce288813306e4d4636395e047a3d2",     // 39 digits
        "3d0d7e5fb2ce288813306e4d4636395e047a3d28a",   // 41
        "../../../../../../../../../../etc/passwd00",  // 40 characters, not hexadecimal
        "3d0d7e5fb2ce288813306e4d4636395e047a3d2g",
    };
    for (const char* bad : rejected) {
        EXPECT_FALSE(IsBackupFileId(bad)) << bad;
        // BackupFileName rejects the id before it looks at the version, so every iOS version gives
        // empty here.
        EXPECT_EQ(BackupFileName(bad, 12), "") << bad;
    }
    // Upper case passes validation even though BackupFileId never produces it.
    EXPECT_TRUE(IsBackupFileId("3D0D7E5FB2CE288813306E4D4636395E047A3D28"));
}

TEST(IosMajorVersion, LeadingInteger)
{
    // A leading space or letter gives 0 at once. The last case keeps nine digits because the guard
    // refuses a tenth that could overflow int.
    const std::pair<const wchar_t*, int> cases[] = {
        {L"12.4", 12}, {L"9.3.5", 9}, {L"10", 10}, {L"", 0}, {L"beta", 0}, {L" 12", 0},
        {L"99999999999999.1", 999999999},  // stops before overflowing
    };
    for (const auto& [text, version] : cases) EXPECT_EQ(IosMajorVersion(text), version) << text;
}

// Covers the ten fixed domains and both app-domain prefixes. It then checks domains that must give
// empty: other container prefixes, wrong case, extra text after a known name, and the empty
// domain.
TEST(BackupDomainToPath, EveryDomainOfTheTable)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"WirelessDomain", "Library/CallHistory/call_history.db",
         "/var/wireless/Library/CallHistory/call_history.db"},
        {"ManagedPreferencesDomain", "a", "/var/Managed Preferences/a"},
        {"MediaDomain", "Library/SMS/Attachments/x.jpg", "/var/mobile/Library/SMS/Attachments/x.jpg"},
        {"SystemPreferencesDomain", "b", "/var/preferences/b"},
        {"CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.JPG",
         "/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG"},
        {"RootDomain", "c", "/var/root/c"},
        {"MobileDeviceDomain", "d", "/var/MobileDevice/d"},
        {"KeychainDomain", "keychain-backup.plist", "/var/Keychains/keychain-backup.plist"},
        {"HomeDomain", "Library/SMS/sms.db", "/var/mobile/Library/SMS/sms.db"},
        {"DatabaseDomain", "e", "/var/db/e"},
        {"AppDomain-com.tencent.xin", "Documents/a/DB/MM.sqlite",
         "/var/mobile/Applications/com.tencent.xin/Documents/a/DB/MM.sqlite"},
        {"AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite",
         "/var/mobile/Applications/group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite"},
        {"AppDomain-com.tencent.xin", "", "/var/mobile/Applications/com.tencent.xin/"},
        {"AppDomainPlugin-com.apple.x", "f", ""},
        {"SysContainerDomain-com.apple.y", "g", ""},
        {"SysSharedContainerDomain-systemgroup.z", "h", ""},
        {"homedomain", "Library/SMS/sms.db", ""},
        {"HomeDomainX", "i", ""},
        {"", "j", ""},
    };
    // The message names both inputs, because several cases share a relative path.
    for (const auto& [domain, path, devicePath] : cases) {
        EXPECT_EQ(BackupDomainToPath(domain, path), devicePath) << domain << " " << path;
    }
}

TEST(ClassifyDevicePath, FirstMatchingPrefixDecides)
{
    using K = BackupFileClass;
    // Each row lists the path, the expected kind and the expected category, read in table order.
    const std::tuple<const char*, K, uint32_t> cases[] = {
        {"/var/mobile/Library/SMS/sms.db", K::Category, 1},
        {"/var/mobile/Library/AddressBook/AddressBook.sqlitedb", K::Category, 2},
        {"/var/mobile/Library/CallHistoryDB/CallHistory.storedata", K::Category, 3},
        {"/var/wireless/Library/CallHistory/call_history.db", K::Category, 3},
        {"/var/mobile/Library/Notes/notes.sqlite", K::Category, 4},
        {"/var/mobile/Applications/group.com.apple.notes/NoteStore.sqlite", K::Category, 4},
        {"/var/mobile/Library/Safari/Bookmarks.db", K::Category, 5},
        {"/var/mobile/Library/Calendar/Calendar.sqlitedb", K::Calendar, 6},
        {"/var/mobile/Media/DCIM/100APPLE/IMG_0001.HEIC", K::Category, 8},
        {"/var/mobile/Library/Recordings/1.m4a", K::Category, 8},
        {"/var/mobile/Applications/com.tencent.xin/Documents/a/DB/MM.sqlite", K::Category, 9},
        {"/var/mobile/Applications/com.tencent.mqq/Documents/x.db", K::Qq, 0},
        {"/var/mobile/Applications/group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite",
         K::Category, 10},
        {"/var/mobile/Library/Reminders/Container_v1/Stores/Data-1.sqlite", K::ReminderStore, 0},
        {"/var/mobile/Library/Reminders/Container_v1/StoresX", K::ReminderStore, 0},
        {"/var/mobile/Library/SMS", K::Unlisted, 0},                  // no trailing slash
        {"/var/mobile/library/SMS/sms.db", K::Unlisted, 0},           // case-sensitive
        {"/private/var/mobile/Library/SMS/sms.db", K::Unlisted, 0},   // prefix at position 0 only
        {"", K::Unlisted, 0},
    };
    // The paths without a trailing slash, with a lower-case folder or behind "/private" show that
    // matching is exact, case-sensitive and anchored at the start.
    for (const auto& [path, kind, category] : cases) {
        const BackupFileCategory found = ClassifyDevicePath(path);
        EXPECT_EQ(found.kind, kind) << path;
        // The number is checked only for Category rows, so the 6 and 0 given with Calendar, Qq and
        // ReminderStore are not compared.
        if (kind == K::Category) {
            EXPECT_EQ(found.category, category) << path;
        }
    }
}

}  // namespace
