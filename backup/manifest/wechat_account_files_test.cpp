// The WeChat settings files: varints, the key-value settings scan and the settings archive.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <random>
#include <string>
#include <vector>

#include "backup/manifest/tests/backup_builder.h"
#include "backup/manifest/tests/parse_run.h"
#include "backup/manifest/wechat_account_files.h"

namespace {

using namespace backup_builder;

const uint8_t* Bytes(const std::string& data)
{
    return reinterpret_cast<const uint8_t*>(data.data());
}

// A key-value entry: key bytes, outer length, inner length, text.
std::string Entry(const std::string& key, const std::string& text)
{
    // Both lengths are single bytes, so this only builds valid entries for texts up to 126 bytes:
    // "Anna" gives key, 0x05, 0x04, "Anna".
    std::string inner(1, static_cast<char>(text.size()));
    inner += text;
    return key + std::string(1, static_cast<char>(inner.size())) + inner;
}

const std::string kAlias("\x02" "87", 3);
const std::string kNickname("\x02" "88", 3);

TEST(ReadVarintLength, Table)
{
    struct Case {
        const char* what;
        std::string bytes;
        int64_t size;
        int length;
        uint64_t value;
    };
    // The size can be smaller than the bytes given, to check the bound; in "no end within nine
    // bytes" the ending zero byte is the eleventh, beyond the limit.
    const Case cases[] = {
        {"one byte", std::string("\x05xxxxx", 6), 6, 1, 5},
        {"zero", std::string("\x00", 1), 1, 1, 0},
        {"two bytes", std::string("\x81\x01") + std::string(129, 'x'), 131, 2, 129},
        {"value exactly fills the size", std::string("\x03xyz", 4), 4, 1, 3},
        {"value one past the size", std::string("\x04xyz", 4), 4, -1, 4},
        {"no end within the size", std::string("\x81\x81", 2), 2, -1, 0},
        {"no end within nine bytes", std::string(10, '\x80') + std::string("\x00", 1), 11, -1, 0},
        {"size zero", std::string("\x01x", 2), 0, -1, 0},
        {"negative size", std::string("\x01x", 2), -3, -1, 0},
    };
    for (const Case& c : cases) {
        uint64_t value = 0;
        EXPECT_EQ(ReadVarintLength(Bytes(c.bytes), c.size, value), c.length) << c.what;
        // The value is compared only on success, because a failed read can leave partial bits.
        if (c.length > 0) {
            EXPECT_EQ(value, c.value) << c.what;
        }
    }
}

TEST(ScanKeyValueSettings, TextsAfterTheAccountId)
{
    const std::string id = "wxid_abc123";
    struct Case {
        const char* what;
        std::string data;
        KeyValueAccountTexts expected;
    };
    const std::string url = "https://wx.qlogo.cn/mmhead/ver_1/abc/132";
    // In "all three" the head-image key is the "headimgurl" text followed by an empty-key Entry,
    // which adds only the two lengths and the url.
    const Case cases[] = {
        {"all three",
         "head" + id + Entry(kAlias, "anna_w") + Entry(kNickname, "Anna") + "xxheadimgurl" +
             Entry("", url),
         {"anna_w", "Anna", url}},
        {"keys before the id are not taken",
         "head" + Entry(kNickname, "Early") + id + Entry(kNickname, "Late"), {"", "Late", ""}},
        {"no alias key", "12345" + id + Entry(kNickname, "Bob"), {"", "Bob", ""}},
        {"inner length and its varint differ from the outer length",
         "12345" + id + kNickname + std::string("\x05\x03") + "abcd" + Entry(kNickname, "Good"),
         {"", "Good", ""}},
        {"value past the end of the data",
         "12345" + id + kNickname + std::string("\x10\x0F") + "short", {"", "", ""}},
        {"text stops at a zero byte", "12345" + id + Entry(kNickname, std::string("ab\0cd", 5)),
         {"", "ab", ""}},
        {"id never seen", "12345" + Entry(kNickname, "Nobody"), {"", "", ""}},
    };
    for (const Case& c : cases) {
        const KeyValueAccountTexts texts = ScanKeyValueSettings(Bytes(c.data), c.data.size(), id);
        EXPECT_EQ(texts.alias, c.expected.alias) << c.what;
        EXPECT_EQ(texts.nickname, c.expected.nickname) << c.what;
        EXPECT_EQ(texts.headImageUrl, c.expected.headImageUrl) << c.what;
    }
}

TEST(ScanKeyValueSettings, LongTextsAreCutToTheBufferBetweenCharacters)
{
    const std::string id = "wxid_long";
    std::string text;
    for (int i = 0; i < 100; ++i) text += "\xE4\xB8\xAD";  // 300 bytes of three-byte characters
    std::string data = "12345" + id + kNickname;
    // Each varint is 2 bytes: 0xAE 0x02 is 46 + 2×128 = 302 and 0xAC 0x02 is 44 + 256 = 300, so 2
    // + 300 matches the outer length.
    data += std::string("\xAE\x02", 2);  // outer length 302: the inner varint and the text
    data += std::string("\xAC\x02", 2);  // inner length 300
    data += text;
    const KeyValueAccountTexts texts = ScanKeyValueSettings(Bytes(data), data.size(), id);
    // 259 bytes would end one byte into the 87th character, so the cut backs off to 258.
    EXPECT_EQ(texts.nickname.size(), 258u);  // 86 whole characters within 259 bytes
    EXPECT_EQ(texts.nickname, text.substr(0, 258));
}

TEST(ScanKeyValueSettings, RandomBytesStayInside)
{
    // The fixed seed makes the 300 rounds repeat exactly, mixing alias keys, "headimgurl" and
    // random bytes after the id.
    std::mt19937 random(11);
    const std::string id = "wxid_r";
    for (int round = 0; round < 300; ++round) {
        std::string data = id;
        const std::size_t length = random() % 600;
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned pick = random() % 8;
            if (pick == 0) data += kAlias;
            else if (pick == 1) data += "headimgurl";
            else data += static_cast<char>(random());
        }
        const KeyValueAccountTexts texts = ScanKeyValueSettings(Bytes(data), data.size(), id);
        EXPECT_LE(texts.alias.size(), kMaxKeyValueTextBytes);
        EXPECT_LE(texts.headImageUrl.size(), kMaxKeyValueTextBytes);
    }
}

TEST(IsWeChatHeadImageUrl, PrefixAndEnding)
{
    const std::pair<const char*, bool> cases[] = {
        {"http://wx.qlogo.cn/mmhead/ver_1/xyz/132", true},
        {"https://wx.qlogo.cn/mmhead/ver_1/xyz/132", true},
        {"http://wx.qlogo.cn/mmhead/ver_1/xyz/0", false},
        {"http://example.com/mmhead/xyz/132", false},
        {"http://wx.qlogo.cn/other/xyz/132", false},
        {"", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(IsWeChatHeadImageUrl(text), valid) << text;
}

class WeChatArchiveTest : public ::testing::Test {
protected:
    // ReadWeChatAccountArchive calls through theAppleEntryPoints, so the library must be loaded
    // before each test.
    void SetUp() override { ASSERT_TRUE(LoadAppleLibraryFrom(TESSALY_PROGRAM_DIR)); }

    // A settings archive whose "$objects" holds the given strings after "$null".
    static std::string Archive(const std::vector<std::string>& strings, bool binary)
    {
        plist_t root = plist_new_dict();
        plist_t objects = plist_new_array();
        plist_array_append_item(objects, plist_new_string("$null"));
        for (const std::string& text : strings) plist_array_append_item(objects, plist_new_string(text.c_str()));
        // The trailing number exercises the non-string case, which yields an empty text.
        plist_array_append_item(objects, plist_new_uint(3));  // a non-string element
        plist_dict_set_item(root, "$objects", objects);
        char* bytes = nullptr;
        uint32_t length = 0;
        // Covers both forms that CreatePropertyListFromXml is given: binary and XML.
        binary ? plist_to_bin(root, &bytes, &length) : plist_to_xml(root, &bytes, &length);
        std::string data(bytes, length);
        free(bytes);
        plist_free(root);
        return data;
    }

    ScopedTempFolder folder_;
};

TEST_F(WeChatArchiveTest, NamesFromTheArchiveInBothForms)
{
    for (const bool binary : {true, false}) {
        const fs::path path = folder_.File("archive");
        // After "$null", "root" is element 1, the id element 2 and the nickname element 3; from
        // element 4 on, the first address ending "/0" and the plain text are passed over, and the
        // first "/132" address is kept.
        WriteFile(path, Archive({"root", "wxid_zhang", "Zhang.San.", "https://wx.qlogo.cn/mmhead/ver_1/x/0",
                                 "no address", "http://wx.qlogo.cn/mmhead/ver_1/y/132",
                                 "http://wx.qlogo.cn/mmhead/ver_1/z/132"},
                                binary));
        WeChatArchiveNames names;
        ASSERT_TRUE(ReadWeChatAccountArchive(folder_.Path(), "archive", names));
        EXPECT_EQ(names.userName, "wxid_zhang");
        EXPECT_EQ(names.alias, "wxid_zhang");
        EXPECT_EQ(names.nickname, "Zhang\xE3\x80\x82San\xE3\x80\x82");
        EXPECT_EQ(names.headImageUrl, "http://wx.qlogo.cn/mmhead/ver_1/y/132");
    }
}

TEST_F(WeChatArchiveTest, MissingUnparsedAndIncompleteArchives)
{
    WeChatArchiveNames names;
    // A missing file is a read failure and gives false.
    EXPECT_FALSE(ReadWeChatAccountArchive(folder_.Path(), "missing", names));

    WriteFile(folder_.File("garbage"), "not a property list");
    // Unparsable bytes still count as success, with nothing filled.
    EXPECT_TRUE(ReadWeChatAccountArchive(folder_.Path(), "garbage", names));
    EXPECT_EQ(names.userName, "");

    WriteFile(folder_.File("no-objects"),
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
    // A parsed dictionary without "$objects" returns false.
    EXPECT_FALSE(ReadWeChatAccountArchive(folder_.Path(), "no-objects", names));

    // Elements 2 and 3 missing: empty names, no fault.
    WriteFile(folder_.File("short"), Archive({}, true));
    ASSERT_TRUE(ReadWeChatAccountArchive(folder_.Path(), "short", names));
    EXPECT_EQ(names.userName, "");
    EXPECT_EQ(names.nickname, "");
}

}  // namespace
