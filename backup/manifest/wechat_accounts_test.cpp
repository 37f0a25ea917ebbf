// WeChat account discovery over backups whose WeChat container holds the files a device
// writes: account folders named by the MD5 of the account id, the settings archive, the
// key-value settings files and the account databases.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "backup/manifest/mbdb_file_parser.h"
#include "backup/manifest/tests/backup_builder.h"
#include "backup/manifest/tests/parse_run.h"
#include "foundation/settings/app_settings.h"
#include "foundation/hashes/md5.h"
#include "platform/text/utf.h"

namespace {

using namespace backup_builder;

// Every row Parse writes carries this domain, so file ids and the parser's lookups all fall in the
// one WeChat container.
const std::string kWeChat = "AppDomain-com.tencent.xin";

std::string Md5Of(const std::string& text)
{
    // Room for a hex MD5 digest: 32 digits and the terminator.
    char hex[33];
    Md5Hex(text.c_str(), hex, sizeof hex);
    return hex;
}

// Builds a binary plist whose only key is $objects, an array of "$null", "MMSetting", then the id,
// nickname, "other" and url at positions 2 to 5.
std::string SettingsArchive(const std::string& id, const std::string& nickname, const std::string& url)
{
    plist_t root = plist_new_dict();
    plist_t objects = plist_new_array();
    for (const std::string& text : {std::string("$null"), std::string("MMSetting"), id, nickname,
                                    std::string("other"), url}) {
        plist_array_append_item(objects, plist_new_string(text.c_str()));
    }
    plist_dict_set_item(root, "$objects", objects);
    char* bytes = nullptr;
    uint32_t length = 0;
    // plist_to_bin allocates the bytes, so they are copied into the string and then freed, and the
    // tree is freed after.
    plist_to_bin(root, &bytes, &length);
    std::string data(bytes, length);
    free(bytes);
    plist_free(root);
    return data;
}

// One entry of a key-value settings file: the key, one length byte for the rest, then one length
// byte for the text and the text. For "Bob" the rest is "\x03Bob", so the entry is key +
// "\x04\x03Bob". Both lengths are single bytes, so the text must stay under 255 bytes.
std::string KeyValueEntry(const std::string& key, const std::string& text)
{
    std::string inner(1, static_cast<char>(text.size()));
    inner += text;
    return key + std::string(1, static_cast<char>(inner.size())) + inner;
}

std::string KeyValueFile(const std::string& id, const std::string& alias, const std::string& nickname)
{
    // A five-byte prefix and the account id come before the entries.
    std::string data = "\x01\x02\x03\x04\x05" + id;
    // The literal is split so that '8' is not read as another hex digit of the escape; the
    // explicit length 3 keeps the key's bytes exact. An empty alias writes no alias entry at all.
    if (!alias.empty()) data += KeyValueEntry(std::string("\x02" "87", 3), alias);
    data += KeyValueEntry(std::string("\x02" "88", 3), nickname);
    // The url entry has an empty key and follows the "..headimgurl" marker; bob's expected head
    // image url is this one.
    data += "..headimgurl" + KeyValueEntry("", "http://wx.qlogo.cn/mmhead/ver_1/kv/132");
    return data;
}

// A nullopt content lists the file in the manifest but writes nothing, which makes it unreadable;
// an empty string writes an empty file.
struct BackupFile {
    std::string relativePath;  // inside the WeChat container
    std::optional<std::string> content;
};

class WeChatAccountsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadAppleLibraryFrom(TESSALY_PROGRAM_DIR));
        theSettings.userSettingsPath = Utf8ToWide(folder_.File("user.ini"));
        theSettings.programSettingsPath = Utf8ToWide(folder_.File("program.ini"));
        // The first test expects scanCompatible 1 from this setting.
        WriteFile(folder_.File("program.ini"), "[Config]\nWxScanCompatible=1\n");
    }
    void TearDown() override
    {
        // theSettings is not part of the fixture and outlives it, so its paths are cleared rather
        // than left pointing into the removed temp folder.
        theSettings.userSettingsPath.clear();
        theSettings.programSettingsPath.clear();
    }

    // Writes the backup (iOS 14 layout) and parses it.
    void Parse(const std::vector<BackupFile>& files)
    {
        const fs::path backup = folder_.File("backup");
        std::vector<ManifestDbFile> rows;
        for (const BackupFile& file : files) {
            // Each file becomes one manifest row in the WeChat domain, whether or not its content
            // is written.
            rows.push_back({"", kWeChat, file.relativePath, 10});
            if (file.content) WriteBackupFile(backup, FileIdOf(kWeChat, file.relativePath), true, *file.content);
        }
        ASSERT_TRUE(WriteManifestDb(backup, rows));
        WriteManifestPlist(backup, {});
        // Parses as version 14.3, and exactly one backup must come out parsed.
        ASSERT_EQ(run_.Parse(parser_, backup, L"14.3").parsed, 1);
    }

    // The name the parser stores for a file: the file id's first two characters as a subfolder,
    // then the whole id, as in "ab/ab12…".
    static std::string NameOf(const std::string& relativePath)
    {
        const std::string id = FileIdOf(kWeChat, relativePath);
        return id.substr(0, 2) + "/" + id;
    }

    // Keys the records by user name so that checks do not depend on list order; for a duplicate
    // user name, emplace keeps the first record.
    static std::map<std::string, const WxAccountRecord*> ByUserName(const WxAccountList& list)
    {
        std::map<std::string, const WxAccountRecord*> accounts;
        for (const WxAccountRecord* account = list.first; account; account = account->next) {
            accounts.emplace(account->userName.View(), account);
        }
        return accounts;
    }

    ScopedTempFolder folder_;
    ParseRun run_;
    CMbdbFileParser parser_;
};

// A set, so the checks ignore the order of the list's strings.
std::set<std::string> Names(const StringList& list)
{
    std::set<std::string> names;
    for (const RecordString& text : list) names.emplace(text.View());
    return names;
}

TEST_F(WeChatAccountsTest, ArchiveAndKeyValueAccountsWithTheirDatabases)
{
    const std::string a = "Documents/" + Md5Of("wxid_anna");
    const std::string b = "Documents/" + Md5Of("wxid_bob");
    const std::string lost = "Documents/" + Md5Of("wxid_nobody");
    Parse({
        {a + "/DB/MM.sqlite", ""},
        {a + "/mmsetting.archive",
         SettingsArchive("wxid_anna", "Anna.W", "http://wx.qlogo.cn/mmhead/ver_1/anna/132")},
        {a + "/DB/WCDB_Contact.sqlite", ""},
        {a + "/fts/fts_message.db", ""},
        {a + "/DB/message_1.sqlite", ""},
        {a + "/DB/message_2.sqlite", ""},
        {a + "/DB/message_2.sqlite-shm", ""},
        {a + "/DB/message_2.sqlite-wal", ""},
        {a + "/Brand/BrandMsg.db", ""},
        {a + "/session/data/ab/cdef", ""},
        {a + "/session/data/ab/cdef.pic", ""},
        {a + "/session/lsm_data/000001", ""},
        {b + "/DB/MM.sqlite", ""},
        {b + "/DB/message_7.sqlite", ""},
        {lost + "/DB/MM.sqlite", ""},  // no archive, no key-value file: dropped
        // The key-value file of an archive account does not change its names.
        {"Documents/MMappedKV/mmsetting.archive.wxid_anna", KeyValueFile("wxid_anna", "other", "Other")},
        {"Documents/MMappedKV/mmsetting.archive.wxid_bob", KeyValueFile("wxid_bob", "", "Bob")},
        {"Documents/MMappedKV/mmsetting.archive.wxid_x.crc", ""},
    });

    const WxAccountList* list = parser_.FindWeChatAccounts();
    // lost is not counted: of the three MM.sqlite folders only two have a settings file.
    ASSERT_EQ(list->count, 2u);
    EXPECT_EQ(list->first->index, 0);
    EXPECT_EQ(list->last->index, 1);
    // The records are linked both ways, from first to last through next.
    EXPECT_EQ(list->first->prev, nullptr);
    EXPECT_EQ(list->first->next, list->last);
    const auto accounts = ByUserName(*list);
    ASSERT_EQ(accounts.count("wxid_anna"), 1u);
    ASSERT_EQ(accounts.count("wxid_bob"), 1u);

    const WxAccountRecord& anna = *accounts.at("wxid_anna");
    EXPECT_EQ(anna.alias.View(), "wxid_anna");
    // The nickname does not come back byte for byte: the expected bytes differ from the archive's
    // "." between the words.
    EXPECT_EQ(anna.nickname.View(), "Anna\xE3\x80\x82W");
    EXPECT_EQ(anna.headImageUrl.View(), "http://wx.qlogo.cn/mmhead/ver_1/anna/132");
    // For an archive account, userNameMd5 stays empty.
    EXPECT_EQ(anna.userNameMd5.View(), "");
    EXPECT_EQ(anna.accountFolder.View(), "/var/mobile/Applications/com.tencent.xin/" + a);
    EXPECT_EQ(anna.mainDbName.View(), NameOf(a + "/DB/MM.sqlite"));
    EXPECT_EQ(anna.contactDbName.View(), NameOf(a + "/DB/WCDB_Contact.sqlite"));
    EXPECT_EQ(anna.ftsDbName.View(), NameOf(a + "/fts/fts_message.db"));
    EXPECT_EQ(anna.brandDbName.View(), NameOf(a + "/Brand/BrandMsg.db"));
    // The -shm and -wal companions of message_2 are not counted as message databases.
    EXPECT_EQ(Names(anna.messageDbNames),
              (std::set<std::string>{NameOf(a + "/DB/message_1.sqlite"), NameOf(a + "/DB/message_2.sqlite")}));
    // cdef.pic is left out of the session data files, while cdef is kept.
    EXPECT_EQ(Names(anna.sessionDataFiles), std::set<std::string>{NameOf(a + "/session/data/ab/cdef")});
    EXPECT_EQ(Names(anna.sessionLsmFiles), std::set<std::string>{NameOf(a + "/session/lsm_data/000001")});
    EXPECT_EQ(anna.scanCompatible, 1);

    const WxAccountRecord& bob = *accounts.at("wxid_bob");
    // bob has no archive, so all his names come from his key-value file.
    EXPECT_EQ(bob.alias.View(), "wxid_bob");  // no "87" key: the id
    EXPECT_EQ(bob.nickname.View(), "Bob");
    EXPECT_EQ(bob.headImageUrl.View(), "http://wx.qlogo.cn/mmhead/ver_1/kv/132");
    EXPECT_EQ(Names(bob.messageDbNames), std::set<std::string>{NameOf(b + "/DB/message_7.sqlite")});
    // bob lists no WCDB_Contact.sqlite, so his contact name stays empty.
    EXPECT_EQ(bob.contactDbName.View(), "");
    EXPECT_EQ(bob.sessionDataFiles.count, 0u);

    // Lookup by index: 1 is the last of two records, and 2 is past the end.
    EXPECT_EQ(parser_.FindWeChatAccount(1), list->last);
    EXPECT_EQ(parser_.FindWeChatAccount(2), nullptr);
    // GetWeChatAccounts returns the list that the last search filled, the same pointer.
    EXPECT_EQ(parser_.GetWeChatAccounts(), list);
}

TEST_F(WeChatAccountsTest, DroppedAccountGivesItsIndexToTheNext)
{
    // The file id of the dropped account's MM.sqlite sorts first.
    const std::string unreadable = "Documents/" + Md5Of("wxid_gone");
    const std::string kept = "Documents/" + Md5Of("wxid_kept");
    Parse({
        {unreadable + "/DB/MM.sqlite", ""},
        {unreadable + "/mmsetting.archive", std::nullopt},  // listed but not in the folder
        {kept + "/DB/MM.sqlite", ""},
        {"Documents/MMappedKV/mmsetting.archive.wxid_kept", std::nullopt},  // unreadable file
    });
    // gone is dropped because its archive is listed but was never written.
    const WxAccountList* list = parser_.FindWeChatAccounts();
    ASSERT_EQ(list->count, 1u);
    EXPECT_EQ(list->first->index, 0);
    // kept takes index 0 even though gone's database sorts first.
    EXPECT_EQ(list->first->userName.View(), "wxid_kept");
    EXPECT_EQ(list->first->alias.View(), "wxid_kept");
    // The key-value file cannot be read, so the alias falls back to the id and the nickname is
    // empty.
    EXPECT_EQ(list->first->nickname.View(), "");
}

TEST_F(WeChatAccountsTest, SecondCallAppendsAgainAndTheSettingIsTakenOnce)
{
    const std::string a = "Documents/" + Md5Of("wxid_one");
    const std::string b = "Documents/" + Md5Of("wxid_two");
    Parse({
        {a + "/DB/MM.sqlite", ""},
        {a + "/mmsetting.archive", SettingsArchive("wxid_one", "One", "")},
        {b + "/DB/MM.sqlite", ""},
        {b + "/mmsetting.archive", SettingsArchive("wxid_two", "Two", "")},
    });
    ASSERT_EQ(parser_.FindWeChatAccounts()->count, 2u);
    const WxAccountList* list = parser_.FindWeChatAccounts();
    // The second search appends two more records to the same list, and its indices start again at
    // 0.
    ASSERT_EQ(list->count, 4u);
    std::vector<int32_t> indices;
    for (const WxAccountRecord* account = list->first; account; account = account->next) {
        indices.push_back(account->index);
        // All four records expect 0 here, although program.ini sets WxScanCompatible=1 and a
        // single search in the first test gives 1.
        EXPECT_EQ(account->scanCompatible, 0);
    }
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 0, 1}));
}

TEST_F(WeChatAccountsTest, NewParseEmptiesTheAccounts)
{
    const std::string a = "Documents/" + Md5Of("wxid_one");
    Parse({{a + "/DB/MM.sqlite", ""}, {a + "/mmsetting.archive", SettingsArchive("wxid_one", "One", "")}});
    ASSERT_EQ(parser_.FindWeChatAccounts()->count, 1u);
    // A new parse of a backup whose folder has no settings file.
    Parse({{a + "/DB/MM.sqlite", ""}});
    // The new parse has already emptied the list before any search runs.
    EXPECT_EQ(parser_.GetWeChatAccounts()->count, 0u);
    EXPECT_EQ(parser_.FindWeChatAccounts()->count, 0u);
}

}  // namespace
