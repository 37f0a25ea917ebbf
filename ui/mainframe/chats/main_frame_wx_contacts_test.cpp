// The WeChat contact page headless: two accounts, friends, a [WxFilter] friend, an official
// account, groups with members, Chinese names and emoji; the combo, the kind options, the
// friend filter, the detail and the members.
#include "foundation/settings/process_values.h"
#include "foundation/text/format_arguments.h"
#include "platform/duilib/controls/combo.h"
#include "ui/lists/thumb_element.h"
#include "ui/mainframe/chats/tests/wa_chat_fixture.h"

namespace mainframe_test {
namespace {

// Tests the Wx contact page without a window. SetUp swaps WxFilterMap for a one-entry map and sets
// up two accounts, the second with an empty nickname; TearDown puts the saved map back. Contact
// appends zeroed records to a deque, whose references stay valid as it grows, so next pointers,
// member nodes and row tags can point at them. Chain links a range of them for OnScanResult. The
// single test runs its steps in order, each one starting from the page state the previous step
// left.
class chat_pages_wx_contacts : public WaChatTest {
protected:
    void SetUp() override
    {
        WaChatTest::SetUp();
        // The process-wide map is saved here so TearDown can restore it for other tests.
        m_filter = WxFilterMap;
        // Only filehelper matches, so only the kind-0 contact with that user name becomes kind 4.
        WxFilterMap = {{L"filehelper", L"1"}};
        first.index = 0;
        first.nickname.Assign("我的账号 Main");
        second.index = 1;
        // An empty nickname makes the second combo item read as "Unknown".
        second.nickname.Assign("");
    }
    void TearDown() override
    {
        WxFilterMap = m_filter;
        WaChatTest::TearDown();
    }
    // Returns the record so a test can set extra fields, such as phone, hidden or deleted, on it
    // directly.
    WxContactRecord& Contact(int account, int kind, const char* user, const char* nick = nullptr, const char* remark = nullptr,
                             const char* alias = nullptr)
    {
        WxContactRecord& c = m_contacts.emplace_back();
        c = WxContactRecord{};
        c.accountIndex = account;
        c.kind = kind;
        c.userName = user;
        c.nickname = nick;
        c.remark = remark;
        c.alias = alias;
        return c;
    }
    // Links the contacts from..to (indices of m_contacts) into a chain.
    WxContactRecord* Chain(std::size_t from, std::size_t to)
    {
        // The last record of the range gets a null next. Chain(0, 6) links records 0 to 5 and
        // leaves out the member-only records 6 to 8.
        for (std::size_t i = from; i < to; ++i) m_contacts[i].next = i + 1 < to ? &m_contacts[i + 1] : nullptr;
        return &m_contacts[from];
    }
    std::vector<std::wstring> VisibleNames()
    {
        std::vector<std::wstring> names;
        CListUI* list = List(L"listFriend_WxAddressBook");
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetItemAt(i)->IsSelfVisible()) names.push_back(list->GetItemAt(i)->GetText());
        return names;
    }

    WxAccountRecord first;
    WxAccountRecord second;
    std::deque<WxContactRecord> m_contacts;
    std::vector<WxMemberNode> m_members;
    KeyValueList m_filter;
};

TEST_F(chat_pages_wx_contacts, AccountsKindsFilterDetailAndMembers)
{
    ChatFrame& frame = OpenChats(true, DataTypeWxAddressBook);
    // Accounts are set before the scan result because adding records fills the combos from
    // scanAccounts.
    frame.GetScanManager().scanAccounts = {&first, &second};
    Contact(0, 0, "wxid_lilei", "Li Lei", "李雷", "lilei88").phone = "+86 138 0000 0000";
    Contact(0, 0, "filehelper", "File Transfer");
    WxContactRecord& group = Contact(0, 2, "123@chatroom");
    Contact(0, 1, "gh_news", "每日新闻");
    Contact(0, 0, "wxid_only");
    Contact(1, 0, "wxid_emoji", "😀 Smile");
    Contact(0, 0, "wxid_member1", "Member One").hidden = 1;
    Contact(0, 0, "wxid_member2", "Member Two", "二号").deleted = 1;
    Contact(0, 0, "wxid_member3", "Member Three");
    // The member nodes are hidden, deleted, null and plain, so only two member rows are expected.
    m_members.resize(4);
    m_members[0].contact = &m_contacts[6];
    m_members[1].contact = &m_contacts[7];
    m_members[2].contact = nullptr;
    m_members[3].contact = &m_contacts[8];
    for (int i = 0; i < 3; ++i) m_members[i].next = &m_members[i + 1];
    group.members = &m_members[0];
    // Six rows are added. The second account's row is counted but not visible.
    frame.OnScanResult(DataTypeWxAddressBook, Chain(0, 6));

    auto* combo = dynamic_cast<CComboUI*>(Find(L"comboWxAccount_WxAddressBook"));
    ASSERT_EQ(combo->GetCount(), 2);
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(combo->GetItemAt(0)->GetText(), FormatWithArguments(Ui(L"NameComboText"), {L"我的账号 Main"}));
    EXPECT_EQ(combo->GetItemAt(1)->GetText(), FormatWithArguments(Ui(L"NameComboText"), {Ui(L"Unknown")}));
    EXPECT_EQ(m_contacts[1].kind, 4) << "a [WxFilter] friend";
    // the account choice resets the friend filter without filtering
    EXPECT_TRUE(Shown(L"LayoutWxAddressBook"));
    const std::wstring qun = Ui(L"Qun");
    // The account 0 rows in list order: a remark, a nickname, the first nameless group's number,
    // another nickname, and a bare user name.
    EXPECT_EQ(VisibleNames(), (std::vector<std::wstring>{L"李雷", L"File Transfer", qun + L"1", L"每日新闻", L"wxid_only"}));
    EXPECT_EQ(frame.GetChatTypeCount(DataTypeWxAddressBook), 6);
    EXPECT_EQ(m_log->filed[DataTypeWxAddressBook].size(), 6u);
    // The checked flag follows the address book tree item's tick.
    EXPECT_EQ(m_contacts[0].checked, 1);

    // kinds and the friend filter
    Click(L"optItem_Friend_WxAddressBook");
    EXPECT_TRUE(Shown(L"comboFriendFilter_WxAddressBook"));
    // Friends without the filter drop the group and the official account but keep the kind-4
    // contact.
    EXPECT_EQ(VisibleNames(), (std::vector<std::wstring>{L"李雷", L"File Transfer", L"wxid_only"}));
    auto* filter = dynamic_cast<CComboUI*>(Find(L"comboFriendFilter_WxAddressBook"));
    filter->SelectItem(1);
    test::PumpPending();
    // Filter item 1 shows kind 0 only, and item 2 shows the non-zero friend kinds, here kind 4.
    EXPECT_EQ(VisibleNames(), (std::vector<std::wstring>{L"李雷", L"wxid_only"}));
    filter->SelectItem(2);
    test::PumpPending();
    EXPECT_EQ(VisibleNames(), (std::vector<std::wstring>{L"File Transfer"}));
    Click(L"optItem_Public_WxAddressBook");
    EXPECT_FALSE(Shown(L"comboFriendFilter_WxAddressBook"));
    EXPECT_EQ(VisibleNames(), (std::vector<std::wstring>{L"每日新闻"}));
    Click(L"optItem_Room_WxAddressBook");
    EXPECT_EQ(VisibleNames(), (std::vector<std::wstring>{qun + L"1"}));

    // a group's members: the hidden one left out, the empty node skipped, the deleted one red
    List(L"listFriend_WxAddressBook")->SelectItem(2);
    test::PumpPending();
    EXPECT_EQ(Page(L"tabWxAddressBook"), 1);
    CListUI* members = List(L"listWxRoomMember");
    // The hidden member and the null node add no rows.
    ASSERT_EQ(members->GetCount(), 2);
    // The deleted member shows its remark rather than its nickname, in the deleted colour.
    EXPECT_EQ(frame.m_pm.FindSubControlByName(members->GetItemAt(0), L"Nickname")->GetText(), L"二号");
    EXPECT_EQ(frame.m_pm.FindSubControlByName(members->GetItemAt(0), L"WxID")->GetText(), L"wxid_member2");
    EXPECT_EQ(dynamic_cast<CLabelUI*>(frame.m_pm.FindSubControlByName(members->GetItemAt(0), L"Nickname"))->GetTextColor(), 0xFFFF7F27u);
    EXPECT_EQ(frame.m_pm.FindSubControlByName(members->GetItemAt(1), L"Nickname")->GetText(), L"Member Three");

    // a contact's facts
    Click(L"optItem_All_WxAddressBook");
    List(L"listFriend_WxAddressBook")->SelectItem(0);
    test::PumpPending();
    EXPECT_EQ(Page(L"tabWxAddressBook"), 0);
    EXPECT_EQ(Find(L"txtRemarkName_WxAddressBook")->GetText(), L"李雷");
    EXPECT_EQ(Find(L"txtWxId_WxAddressBook")->GetText(), L"lilei88");
    EXPECT_EQ(Find(L"txtWxDefaultId_WxAddressBook")->GetText(), L"wxid_lilei");
    EXPECT_EQ(Find(L"txtPhone_WxAddressBook")->GetText(), L"+86 138 0000 0000");
    // The contact without an alias shows its user name in both ID fields.
    List(L"listFriend_WxAddressBook")->SelectItem(4);
    test::PumpPending();
    EXPECT_EQ(Find(L"txtWxId_WxAddressBook")->GetText(), L"wxid_only");
    EXPECT_EQ(Find(L"txtWxDefaultId_WxAddressBook")->GetText(), L"wxid_only");

    // the second account: its contacts, the kind back to all, the detail empty
    Click(L"optItem_Friend_WxAddressBook");
    combo->SelectItem(1);
    test::PumpPending();
    // 16 is the contact page's key in the per-page maps.
    EXPECT_EQ(frame.PageAccountOf(16), 1);
    EXPECT_EQ(frame.PageKindOptionOf(16), 1);
    EXPECT_TRUE(Checked(L"optItem_All_WxAddressBook"));
    EXPECT_FALSE(Shown(L"comboFriendFilter_WxAddressBook"));
    EXPECT_EQ(Find(L"txtWxDefaultId_WxAddressBook")->GetText(), L"");
    EXPECT_EQ(VisibleNames(), (std::vector<std::wstring>{L"😀 Smile"}));

    // a second chain runs on: keys, group numbers and the count
    WxContactRecord& nameless = Contact(0, 2, "456@chatroom");
    frame.OnScanResult(DataTypeWxAddressBook, &nameless);
    EXPECT_EQ(List(L"listFriend_WxAddressBook")->GetItemAt(6)->GetText(), qun + L"2");
    EXPECT_EQ(m_log->filed[DataTypeWxAddressBook][6], &nameless);
    EXPECT_EQ(frame.GetChatTypeCount(DataTypeWxAddressBook), 7);
}

}  // namespace
}  // namespace mainframe_test
