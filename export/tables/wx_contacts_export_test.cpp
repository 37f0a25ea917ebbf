// WeChat contacts: the account folders, which contact goes to which table, group tables and
// their names, progress and the log line.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>

#include "export/tables/tests/fake_wx_accounts.h"
#include "export/tables/tests/table_export_fixture.h"

namespace {

// Records and member nodes are kept in deques, whose elements keep their addresses as more are
// added; the store and the groups hold pointers to them.
class wx_export_contacts : public TableExportTest {
 protected:
  WxContactRecord& Contact(int kind, int account, bool checked, const char* userName, const char* nickname) {
    WxContactRecord& c = contacts.emplace_back();
    c.kind = kind;
    c.accountIndex = account;
    c.checked = checked;
    c.userName = userName;
    c.nickname = nickname;
    // Record keys run 1, 2, 3… in the order the contacts are made.
    store.AddRecord(DataTypeWxAddressBook, static_cast<int>(contacts.size()), &c);
    return c;
  }
  void Member(WxContactRecord& group, WxContactRecord* member) {
    WxMemberNode& node = members.emplace_back();
    node.contact = member;
    // Each node is put at the head, so the list runs opposite to the calls; family lists memberA,
    // null, then memberHidden.
    node.next = group.members;
    group.members = &node;
  }
  int Export() {
    // A cancel flag of 0 lets the export run to its end.
    const std::atomic<std::int32_t> go{0};
    return store.ExportWxAddressBook(window.GetHWND(), Folder(), &go);
  }
  static std::string Row(const std::string& deleted, const std::string& id, const std::string& name) {
    // Only deleted, ID and name are filled, so the other four cells are empty.
    return "\"" + deleted + "\",\"" + id + "\",\"" + name + "\",\"\",\"\",\"\",\"\"\r\n";
  }

  std::deque<WxContactRecord> contacts;
  std::deque<WxMemberNode> members;
  const std::string header = kMark +
                             "\"Deleted\",\"WeChat ID\",\"Nickname\",\"Region\",\"Phone\",\"Signature\","
                             "\"Head image\"\r\n";
};

TEST_F(wx_export_contacts, TablesPerAccountKindAndGroup) {
  // Account 1 has an empty nickname, so its folder is the "Account 1" text.
  FakeWxAccounts accounts({"Alice", "", "Carol"});
  owner.fileParser = &accounts;
  WxContactRecord& friendOfAlice = Contact(WxContactFriend, 0, true, "wxid_f", "Fred");
  friendOfAlice.alias = "fred88";
  friendOfAlice.remark = "Freddy";
  Contact(WxContactOfficialAccount, 0, true, "gh_news", "News");
  // An unknown kind still goes to Friends, and being deleted makes its first cell "Yes".
  Contact(5, 1, true, "wxid_odd", "Odd kind").deleted = 1;
  // Unticked friends are left out; Carol has none ticked and so gets no Friends table.
  Contact(WxContactFriend, 1, false, "wxid_unticked", "Not ticked");
  Contact(WxContactFriend, 2, false, "wxid_carol_friend", "Also not ticked");
  WxContactRecord& family = Contact(WxContactGroup, 0, true, "g1@chatroom", "Fam/ily");
  WxContactRecord& solo = Contact(WxContactGroup, 0, true, nullptr, "Solo");
  WxContactRecord& empty = Contact(WxContactGroup, 1, true, "", "Empty");
  WxContactRecord memberA{};
  memberA.userName = "wxid_a";
  memberA.nickname = "A";
  WxContactRecord memberHidden{};
  memberHidden.hidden = 1;
  memberHidden.userName = "wxid_h";
  Member(family, &memberHidden);
  Member(family, nullptr);
  Member(family, &memberA);  // not ticked itself, listed all the same
  Member(solo, &memberA);
  Member(empty, &memberA);

  ASSERT_EQ(Export(), 1);
  // Official accounts, friends and group tables each go to their account's folder. memberHidden
  // and the null member are missing from Fam_ily.
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{
                         {"WeChat Contacts/Alice/Friends.csv", header + Row("No", "fred88", "Freddy")},
                         {"WeChat Contacts/Alice/Official accounts.csv", header + Row("No", "gh_news", "News")},
                         {"WeChat Contacts/Account 1/Friends.csv", header + Row("Yes", "wxid_odd", "Odd kind")},
                         {"WeChat Contacts/Alice/Groups/Fam_ily(g1@chatroom).csv", header + Row("No", "wxid_a", "A")},
                         {"WeChat Contacts/Alice/Groups/Solo.csv", header + Row("No", "wxid_a", "A")},
                         {"WeChat Contacts/Account 1/Groups/Empty().csv", header + Row("No", "wxid_a", "A")},
                     }));
  // Carol's group folder is made though she has no tables; Files() lists no folders.
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/WeChat Contacts/Carol/Groups"));
  // Steps 1 to 4 are fixed, then 5, 6 and 7 come one per group out of 9.
  EXPECT_EQ(Progress(), (std::vector<std::string>{"1/9", "2/9", "3/9", "4/9", "5/9", "6/9", "7/9"}));
  // T counts Fred, News, the kind-5 contact and the three groups; D counts the deleted one.
  EXPECT_NE(Log().find("[WxAddressbook]:T=6,D=1"), std::string::npos);
}

TEST_F(wx_export_contacts, AccountFolderNames) {
  struct Case {
    bool useWxIdPath;
    std::vector<std::string> nicknames;
    std::vector<std::string> folders;
  };
  // Equal names differing in case become unique as "same (2)", and unsafe names are made safe.
  // With useWxIdPath every folder is "Account N".
  const Case cases[] = {
      {false, {"Same", "same", "a/b", ".."}, {"Same", "same (2)", "a_b", "__"}},
      {true, {"Alice", "", "Bob"}, {"Account 0", "Account 1", "Account 2"}},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty export folder, an empty store and no records.
    std::filesystem::remove_all(folder);
    theSettings.useWxIdPath = c.useWxIdPath;
    FakeWxAccounts accounts(c.nicknames);
    owner.fileParser = &accounts;
    contacts.clear();
    store.Reset();
    for (std::size_t i = 0; i < c.nicknames.size(); ++i) Contact(WxContactFriend, static_cast<int>(i), true, "id", "n");
    ASSERT_EQ(Export(), 1);
    std::map<std::string, std::string> expected;
    for (const std::string& name : c.folders) expected["WeChat Contacts/" + name + "/Friends.csv"] = header + Row("No", "id", "n");
    EXPECT_EQ(Files(), expected);
  }
  // The parser is local to the loop, so the owner must not keep pointing at it.
  owner.fileParser = nullptr;
}

TEST_F(wx_export_contacts, ContactsWithoutAnAccountFolderAreLoggedAndCounted) {
  FakeWxAccounts accounts({"Alice"});
  owner.fileParser = &accounts;
  Contact(WxContactFriend, 0, true, "wxid_in", "In");
  // Account 7 has no folder, and neither does -1; each contact is left out, logged and counted.
  Contact(WxContactFriend, 7, true, "wxid_out", "Out");
  Contact(WxContactFriend, -1, true, "wxid_neg", "Negative");
  ASSERT_EQ(Export(), 1);
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{
                         {"WeChat Contacts/Alice/Friends.csv", header + Row("No", "wxid_in", "In")}}));
  // One failed item each for the contacts of accounts 7 and -1.
  EXPECT_EQ(store.TakeFailedItemCount(), 2);
  EXPECT_NE(Log().find("[WxAddressbook]:no folder for account 7"), std::string::npos);
  owner.fileParser = nullptr;
}

}  // namespace
