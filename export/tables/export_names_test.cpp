// Names from records become safe base names inside the export folder: no way out through
// "..", "/" or a link, no reserved or empty name, no name over 255 bytes, and no table of
// one export replacing another.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>

#include "export/files/export_name.h"
#include "export/tables/tests/fake_wx_accounts.h"
#include "export/tables/tests/table_export_fixture.h"

namespace {

// Each group added by Group is a ticked group contact of the WeChat address book. The accounts
// list gives the one account a name made of "..", "/" and letters.
class export_names : public TableExportTest {
 protected:
  void SetUp() override {
    TableExportTest::SetUp();
    // Without this, the export would not see the hostile account name that the expected
    // "___Acc_ount" prefix comes from.
    owner.fileParser = &accounts;
  }
  void Group(const char* nickname, const char* userName) {
    WxContactRecord& group = contacts.emplace_back();
    group.kind = WxContactGroup;
    group.checked = 1;
    group.nickname = nickname;
    group.userName = userName;
    // Every group gets a single member node pointing at the same empty member record.
    WxMemberNode& node = nodes.emplace_back();
    node.contact = &member;
    group.members = &node;
    // The key is the size after adding, so keys start at 1 and never repeat.
    store.AddRecord(DataTypeWxAddressBook, static_cast<int>(contacts.size()), &group);
  }

  FakeWxAccounts accounts{{"../Acc/ount"}};
  WxContactRecord member{};
  // Deques keep the addresses handed to the store valid while more groups are added.
  std::deque<WxContactRecord> contacts;
  std::deque<WxMemberNode> nodes;
};

TEST_F(export_names, HostileGroupAndAccountNamesStayInside) {
  std::string cjk;
  // Each repetition is three bytes, so the name is far over the byte limit.
  for (int i = 0; i < 300; ++i) cjk += "\xE7\xBE\xA4";  // 900 bytes
  Group("..", "g1");
  Group("x", "../../y");
  Group("a/b", nullptr);
  Group(cjk.c_str(), nullptr);
  Group("CON", nullptr);
  Group("a>b", nullptr);
  Group("", nullptr);
  Group("Same", nullptr);
  Group("same", nullptr);
  const std::atomic<std::int32_t> go{0};
  ASSERT_EQ(store.ExportWxAddressBook(window.GetHWND(), Folder(), &go), 1);

  std::vector<std::string> names;
  for (const auto& [path, bytes] : Files()) {
    const std::string prefix = "WeChat Contacts/___Acc_ount/Groups/";
    ASSERT_EQ(path.rfind(prefix, 0), 0u) << path;
    const std::string name = path.substr(prefix.size());
    EXPECT_LE(name.size(), kMaxExportNameBytes);
    names.push_back(name);
  }
  ASSERT_EQ(names.size(), 9u);
  // The name keeps a whole number of three-byte sequences that fits with ".csv". For a limit of
  // 255: (255 - 4) / 3 * 3 = 249 bytes, then ".csv" makes 253.
  const std::string cut = cjk.substr(0, (kMaxExportNameBytes - 4) / 3 * 3) + ".csv";
  // There are eight fixed names for nine files; the empty name's file is checked by prefix below.
  // "a/b" and "a>b" both become "a_b", and "Same" and "same" stay apart, so each pair gets one "
  // (2)".
  const std::vector<std::string> expected = {"_CON.csv",     "__(g1).csv", "a_b (2).csv",
                                             "a_b.csv",      "same (2).csv", "Same.csv",
                                             "y).csv",       cut};
  for (const std::string& name : expected) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  const auto unknown = std::find_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("Unknown_", 0) == 0; });
  EXPECT_NE(unknown, names.end()) << "an empty name gets the Unknown_<ms> form";
  // Nothing beside the export folder but the sentinel.
  std::vector<std::string> besides;
  // Only the top level of the temporary root is listed: a file that escaped the export folder
  // through ".." would show up here.
  for (const auto& entry : std::filesystem::directory_iterator(root.Path())) besides.push_back(entry.path().filename());
  std::sort(besides.begin(), besides.end());
  EXPECT_EQ(besides, (std::vector<std::string>{"export", "sentinel.txt"}));
}

TEST_F(export_names, NoLinkIsFollowedOutOfTheFolder) {
  // A link in the export folder where the type folder would go, leading outside.
  const std::string outside = root.File("outside");
  std::filesystem::create_directories(outside);
  // The link takes the name the type folder would get, so reaching that folder meets the link
  // first.
  std::filesystem::create_directory_symlink(outside, folder + "/WeChat Contacts");
  Group("Family", nullptr);
  const std::atomic<std::int32_t> go{0};
  store.ExportWxAddressBook(window.GetHWND(), Folder(), &go);
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  // The group counts as one failed item, since its table had no folder to go into.
  EXPECT_EQ(store.TakeFailedItemCount(), 1) << "the group that had no folder is missing";
}

}  // namespace
