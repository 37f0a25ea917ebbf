// The chat pages over a real record store: the name search boxes of the WeChat contact, WeChat
// chat and WhatsApp chat lists beside the common box, the refresh after a search and after
// the deleted-only filter, the recovery of the ticked chats, and the WeChat pictures the
// pages ask the store to fetch (avatars of rows, the shown chat and the accounts; cards and
// links before them).
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>

#include "foundation/hashes/md5.h"
#include "platform/testing/scoped_temp_folder.h"
#include "scan/stores/head_image_worker.h"
#include "scan/stores/result_store.h"
#include "ui/lists/thumb_element.h"
#include "ui/mainframe/chats/tests/wx_chat_fixture.h"
#include "ui/mainframe/chats/wx_chat_bubble.h"
#include "ui/mainframe/tests/bubble_contrast.h"
#include "ui/mainframe/tests/real_record_store.h"

namespace mainframe_test {
namespace {

namespace fs = std::filesystem;

// Builds the path of a cached head picture under the given root: the folder head/wechat, then the
// MD5 hex digest of the address, then ".jpg". The picture test writes a file there so that a later
// page build finds the address already cached.
std::string CacheFile(const std::string& root, const std::string& url)
{
    // The 33 zeroed bytes hold the 32 hex digits of an MD5 digest plus the terminating zero.
    char digest[33] = {};
    Md5Hex(url.c_str(), digest, sizeof digest);
    return root + "/head/wechat/" + digest + ".jpg";
}

// Runs the chat fixture over a real record store. Every head-picture request the pages make is
// captured in m_pictures rather than fetched, so tests can check which pictures were asked for,
// with which sizes, and in what order.
class chat_pages_store : public WxChatTest {
protected:
    void SetUp() override
    {
        WxChatTest::SetUp();
        // Each frame a test opens gets a RealRecordStore that appends its picture requests to
        // m_pictures, which Requests later filters by list name.
        makeStore = [this] { return std::make_unique<RealRecordStore>(&m_pictures); };
        // The backup root is this test's temporary folder with a slash appended. CacheFile builds
        // its paths under the same folder.
        theBackupRoot = Utf8ToWide(m_root.Path()) + L"/";
    }
    void TearDown() override
    {
        WxChatTest::TearDown();
        // Cleared after the base teardown so the global root stops naming this test's temporary
        // folder once the test ends.
        theBackupRoot.clear();
    }

    // Types the text into the box as the user does; searches: whether that starts a search,
    // whose end (the refresh) is waited for.
    void Type(ChatFrame& frame, const wchar_t* box, const std::wstring& text, bool searches = true)
    {
        // Searches finished so far. Waiting for this count to grow ties the wait to the search
        // that this typing starts, not to an earlier one.
        const int before = frame.searchesDone;
        CControlUI* edit = Find(box);
        ASSERT_NE(edit, nullptr);
        edit->SetText(text);
        // The notify reaches OnChatPageNotify, then OnChatPageTextChanged, then
        // OnChatSearchTextChanged, the same route a user's typing takes.
        frame.m_pm.SendNotify(edit, L"textchanged");
        test::PumpPending();
        if (searches) {
            ASSERT_TRUE(PumpUntil([&] { return frame.searchesDone > before; }));
        } else {
            // The predicate never holds, so this pumps messages until the second argument's limit
            // runs out. A search that started late would still be counted before the check below.
            PumpUntil([] { return false; }, 1);
            EXPECT_EQ(frame.searchesDone, before) << "no search";
        }
    }
    // Collects the texts of rows whose own visible flag is set, in list order. Rows a search or
    // filter hides are left out even though they stay in the list.
    std::vector<std::wstring> VisibleRows(const wchar_t* listName)
    {
        std::vector<std::wstring> names;
        CListUI* list = List(listName);
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetItemAt(i)->IsSelfVisible()) names.push_back(list->GetItemAt(i)->GetText());
        return names;
    }
    // The texts of the shown bubbles of a conversation (time lines left out).
    std::vector<std::wstring> VisibleBubbles(const wchar_t* listName)
    {
        std::vector<std::wstring> texts;
        CListUI* list = List(listName);
        for (int i = 0; i < list->GetCount(); ++i) {
            // Rows of any other element type are skipped along with time lines, so only message
            // bubbles are compared.
            auto* row = dynamic_cast<CListSMSElementUI*>(list->GetItemAt(i));
            if (row != nullptr && row->IsSelfVisible() && row->bubbleType != CListSMSElementUI::kTimeLine)
                texts.push_back(row->GetText());
        }
        return texts;
    }
    // Walks each WeChat chat chain of the bench's result sink through next and matches the
    // partner's user name. Returns nullptr when no chat matches, or when a partner or its user
    // name is null.
    WxChatRecord* WxChatOf(const char* userName)
    {
        for (const auto& chain : m_media.bench.sink.chains) {
            if (chain.type != DataTypeWxChat) continue;
            for (auto* chat = static_cast<WxChatRecord*>(chain.first); chat != nullptr; chat = chat->next)
                if (chat->partner != nullptr && chat->partner->userName != nullptr &&
                    std::string(chat->partner->userName) == userName)
                    return chat;
        }
        return nullptr;
    }
    // A deque never moves its earlier elements when emplace_back adds one, so the next pointers
    // held by earlier nodes stay valid as members are added.
    WxMemberNode& Member(WxContactRecord* contact, WxMemberNode* next)
    {
        WxMemberNode& node = m_members.emplace_back();
        node = WxMemberNode{};
        node.contact = contact;
        node.next = next;
        return node;
    }
    // Keeps the captured requests in the order the pages made them. The picture test relies on
    // this order when it checks that cards and links come first.
    std::vector<HeadImageRequest> Requests(const std::wstring& listName)
    {
        std::vector<HeadImageRequest> found;
        for (const HeadImageRequest& r : m_pictures)
            if (r.listName == listName) found.push_back(r);
        return found;
    }

    // A search box's text and the rows its page's list shows for it.
    struct SearchCase {
        std::wstring text;
        std::vector<std::wstring> shown;
    };
    // Types each case into "editSearch_<page>": "listFriend_<page>" shows exactly its rows and
    // "Layout<page>_EmptyText" only when there are none (and, with filledToo, "Layout<page>"
    // only when there are some).
    void ExpectSearches(ChatFrame& frame, const std::wstring& page, std::span<const SearchCase> cases,
                        bool filledToo = false)
    {
        // Cases run in order on one frame. Each case's expected rows depend only on its own text,
        // because the last search text for the box is replaced each time.
        for (const SearchCase& c : cases) {
            SCOPED_TRACE(WideToUtf8(c.text));
            Type(frame, (L"editSearch_" + page).c_str(), c.text);
            EXPECT_EQ(VisibleRows((L"listFriend_" + page).c_str()), c.shown);
            if (filledToo) {
                EXPECT_EQ(Shown((L"Layout" + page).c_str()), !c.shown.empty());
            }
            // The empty-text layout must show exactly when the list shows no row.
            EXPECT_EQ(Shown((L"Layout" + page + L"_EmptyText").c_str()), c.shown.empty());
        }
    }

    ScopedTempFolder m_root;
    std::vector<HeadImageRequest> m_pictures;
    // Deques, so that contact and member records linked by raw pointers keep their addresses while
    // more are added.
    std::deque<WxContactRecord> m_contacts;
    std::deque<WxMemberNode> m_members;
};

// [SECTION] Search boxes

TEST_F(chat_pages_store, WhatsAppBoxFindsNamesAndTheCommonBoxFindsWordsInMessages)
{
    WaChatRecord* first = FirstChat();
    ASSERT_NE(first, nullptr);
    // These names are set as UTF-8 bytes, while the expectations below hold them as wide strings.
    // The rows therefore have to show the converted text.
    first->next->name = "Party \xF0\x9F\x8E\x89";
    first->next->next->name = "张伟的群";
    ChatFrame& frame = OpenChats();
    // Hands the page the head of the WhatsApp chat chain, as a finished scan would.
    frame.OnScanResult(DataTypeWaChat, first);
    const std::vector<std::wstring> all{L"Our Test Group", L"Party \U0001F389", L"张伟的群", L"Working Group",
                                        L"This Is DFIR Two"};
    ASSERT_EQ(VisibleRows(L"listFriend_WaChat"), all);
    // the type's row counts the messages
    auto* tree = dynamic_cast<CTreeList*>(Find(L"typeTree"));
    CControlUI* typeRow = nullptr;
    for (int i = 0; tree != nullptr && i < tree->GetCount(); ++i)
        if (TreeListNode* node = NodeOfRow(tree->GetItemAt(i)); node != nullptr && node->data == DataTypeWaChat)
            typeRow = node->row;
    ASSERT_NE(typeRow, nullptr);
    // The label is the type's name followed by the count in parentheses. Per the comment above,
    // the count is of messages, not chats.
    EXPECT_EQ(frame.m_pm.FindSubControlByName(typeRow, L"itemName")->GetText(),
              frame.GetDataTypeNames().names[DataTypeWaChat] + L" (34)");

    // A word found only inside a message matches no chat name. The padded upper-case case expects
    // both names that contain the word in lower case, so surrounding spaces, including the
    // ideographic space, must not stop the match. The empty case brings every chat back.
    const SearchCase cases[] = {
        {L"张伟", {L"张伟的群"}},
        {L"\U0001F389", {L"Party \U0001F389"}},
        {L"QNAP", {}},  // a word inside a message is no chat's name
        {L" GROUP\u3000", {L"Our Test Group", L"Working Group"}},
        {L"", all},
    };
    ExpectSearches(frame, L"WaChat", cases, true);
    // Expected to start no search, because OnChatSearchTextChanged returns early when the trimmed
    // text equals the last text it kept for page 19.
    Type(frame, L"editSearch_WaChat", L"  ", false);

    // The common box searches inside the messages and empties the chat box; the chat opened
    // shows the matching message only.
    Type(frame, L"editSearch_WaChat", L"张伟");
    // A search in the common box looks inside message texts, and the result shows the chat holding
    // the word.
    Type(frame, L"editSearch_Common", L"qnap");
    EXPECT_EQ(Find(L"editSearch_WaChat")->GetText(), L"");
    EXPECT_EQ(VisibleRows(L"listFriend_WaChat"), std::vector<std::wstring>{L"This Is DFIR Two"});
    Select(4);
    EXPECT_EQ(VisibleBubbles(L"listWAChatContent"), std::vector<std::wstring>{L"QNAP is the way, my friend."});
    // A second common search replaces the first. The same chat stays listed, but its open
    // conversation now shows only the other matching message.
    Type(frame, L"editSearch_Common", L"\U0001F600");
    EXPECT_EQ(VisibleRows(L"listFriend_WaChat"), std::vector<std::wstring>{L"This Is DFIR Two"});
    EXPECT_EQ(VisibleBubbles(L"listWAChatContent"), std::vector<std::wstring>{L"Done. It’s gone. \U0001F600"});

    // A box emptied by the other searches again for the text it last held.
    Type(frame, L"editSearch_WaChat", L"张伟");
    EXPECT_EQ(VisibleRows(L"listFriend_WaChat"), std::vector<std::wstring>{L"张伟的群"});
    // OnChatSearchTextChanged empties the common box whenever a chat box searches.
    EXPECT_EQ(Find(L"editSearch_Common")->GetText(), L"");
    // The common box repeats its earlier text too. It searches because OnChatSearchTextChanged
    // erased its stored text for page 19.
    Type(frame, L"editSearch_Common", L"\U0001F600");
    EXPECT_EQ(VisibleRows(L"listFriend_WaChat"), std::vector<std::wstring>{L"This Is DFIR Two"});
    EXPECT_EQ(Find(L"editSearch_WaChat")->GetText(), L"");

    // The deleted-only filter refreshes the list: the fixture's chats are all kept ones.
    Click(L"comboFilter");
    EXPECT_EQ(VisibleRows(L"listFriend_WaChat"), std::vector<std::wstring>{});
    EXPECT_TRUE(Shown(L"LayoutWaChat_EmptyText"));
    Click(L"comboFilter");
    EXPECT_EQ(VisibleRows(L"listFriend_WaChat"), std::vector<std::wstring>{L"This Is DFIR Two"});
    EXPECT_FALSE(Shown(L"LayoutWaChat_EmptyText"));
}

TEST_F(chat_pages_store, WeChatChatBoxFindsChatsByTheirPartnersNames)
{
    // The partners are found by user name, and their remarks are set before the page opens. The
    // rows show the remarks, as the assert on the second row confirms.
    WxChatRecord* bob = WxChatOf("wxid_bob");
    WxChatRecord* team = WxChatOf("12345@chatroom");
    ASSERT_TRUE(bob != nullptr && team != nullptr);
    bob->partner->remark = "张伟";
    team->partner->remark = "Team \xF0\x9F\x8E\x89";
    ChatFrame& frame = OpenWxChats();
    const std::vector<std::wstring> all = VisibleRows(L"listFriend_WxChat");
    ASSERT_EQ(all.size(), 5u);
    ASSERT_EQ(all[1], L"张伟");

    // A text found only inside one chat's messages matches no partner name. The chat box searches
    // names only.
    const SearchCase cases[] = {
        {L"张", {L"张伟"}},
        {L"\U0001F389", {L"Team \U0001F389"}},
        {L"later", {}},  // only inside a message of Bob's
        {L"", all},
    };
    ExpectSearches(frame, L"WxChat", cases);

    Type(frame, L"editSearch_WxChat", L"张");
    SelectChat(1);
    // The upper-case word finds a lower-case message, so the common search ignores case.
    Type(frame, L"editSearch_Common", L"LATER");
    EXPECT_EQ(Find(L"editSearch_WxChat")->GetText(), L"");
    EXPECT_EQ(VisibleRows(L"listFriend_WxChat"), std::vector<std::wstring>{L"张伟"});
    // the chat shown is opened again with its matching message only
    EXPECT_EQ(frame.GetShownWxChat(), bob);
    EXPECT_EQ(VisibleBubbles(L"listWXChatContent"), std::vector<std::wstring>{L"bob later"});
    Type(frame, L"editSearch_WxChat", L"张");
    // Typing the chat box's old text again clears the common box. The conversation then shows all
    // three messages.
    EXPECT_EQ(VisibleBubbles(L"listWXChatContent"), (std::vector<std::wstring>{L"bob earlier", L"bob in MM", L"bob later"}));
}

TEST_F(chat_pages_store, WeChatContactBoxFindsContactsAndGroupsByName)
{
    ChatFrame& frame = OpenChats(false, DataTypeWxAddressBook);
    // The fixture's WeChat accounts are given to the scan manager as the scanned accounts before
    // the contacts arrive.
    for (WxAccountRecord* account = m_media.backup.GetWeChatAccounts()->first; account; account = account->next)
        frame.GetScanManager().scanAccounts.push_back(account);
    // Each new contact is linked as the next of the one before it, so the first element heads a
    // chain in the order the calls are made.
    auto contact = [&](int kind, const char* user, const char* nickname) -> WxContactRecord& {
        WxContactRecord& c = m_contacts.emplace_back();
        c = WxContactRecord{};
        c.kind = kind;
        c.userName = user;
        c.nickname = nickname;
        if (m_contacts.size() > 1) m_contacts[m_contacts.size() - 2].next = &c;
        return c;
    };
    contact(0, "wxid_lilei", "李雷");
    contact(0, "wxid_smile", "\xF0\x9F\x98\x80 Smile");
    contact(0, "wxid_sig", "Sig").signature = "likes QNAP";
    // Kind 2 with a chatroom user name makes this a group. Its member list is searched by name as
    // well.
    WxContactRecord& family = contact(2, "123@chatroom", "Family");
    // Static, so the member record outlives this lambda scope while the group's member node points
    // at it.
    static WxContactRecord member{};
    member.userName = "wxid_zhang";
    member.nickname = "张三";
    family.members = &Member(&member, nullptr);
    frame.OnScanResult(DataTypeWxAddressBook, &m_contacts.front());
    const std::vector<std::wstring> all{L"李雷", L"\U0001F600 Smile", L"Sig", L"Family"};
    ASSERT_EQ(VisibleRows(L"listFriend_WxAddressBook"), all);

    // A member's name finds the group that holds it. The signature is matched by the common box
    // only, as the check after these cases shows.
    const SearchCase cases[] = {
        {L"李", {L"李雷"}},
        {L"\U0001F600", {L"\U0001F600 Smile"}},
        {L"张三", {L"Family"}},  // a member's name finds the group
        {L"qnap", {}},          // the signature is searched by the common box only
        {L"", all},
    };
    ExpectSearches(frame, L"WxAddressBook", cases);
    Type(frame, L"editSearch_Common", L"qnap");
    EXPECT_EQ(VisibleRows(L"listFriend_WxAddressBook"), std::vector<std::wstring>{L"Sig"});
}

// [SECTION] Recovery

TEST_F(chat_pages_store, RecoveryWritesTablesOfExactlyTheTickedChats)
{
    ChatFrame& frame = OpenWxChats();
    // the WhatsApp chats of the same scan
    frame.GetDataTypeNames().selectedTypes = DataTypeWxChat | DataTypeWaChat;
    frame.BuildDataTypeTree(true);
    auto* tree = dynamic_cast<CTreeList*>(Find(L"typeTree"));
    for (int i = 0; tree != nullptr && i < tree->GetCount(); ++i)
        if (TreeListNode* node = NodeOfRow(tree->GetItemAt(i))) node->ticked = false;
    MainFrameProbe::SetResultsMask(frame, DataTypeWxChat | DataTypeWaChat);
    frame.OnScanResult(DataTypeWaChat, FirstChat());
    // a click on a row's box, as the row sends it
    auto tick = [&](const wchar_t* listName, int row) {
        auto* element = dynamic_cast<CListThumbElementUI*>(List(listName)->GetItemAt(row));
        ASSERT_NE(element, nullptr);
        // Flips the row's check and sends the notify the row itself would send.
        element->SetCheck(!element->ticked);
        frame.m_pm.SendNotify(element, L"thumbcheck");
        test::PumpPending();
    };
    tick(L"listFriend_WaChat", 0);
    tick(L"listFriend_WaChat", 4);
    tick(L"listFriend_WaChat", 1);
    // The second row is ticked and then unticked, so it must not be recovered. The WhatsApp rows
    // left ticked are the first and the fifth.
    tick(L"listFriend_WaChat", 1);  // ticked and unticked again
    tick(L"listFriend_WxChat", 0);
    tick(L"listFriend_WxChat", 2);

    ScopedTempFolder target;
    frame.nextFolder = Utf8ToWide(target.Path());
    {
        // Answers the closing message box with its close button. Exactly one such box is expected
        // during the recovery.
        BoxAnswerer finalQuestion(L"btnClose");
        Click(L"btnRecovery");
        EXPECT_EQ(finalQuestion.Texts().size(), 1u);
    }
    const fs::path recovered = fs::path(target.Path()) / WideToUtf8(LoadLangString(L"RecoverFile", L"UI"));
    ASSERT_TRUE(fs::is_directory(recovered));
    // The tables are named after their chats: "<name>(<id>)".
    std::vector<std::string> tables;
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(recovered)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        // Only text tables whose names hold a parenthesis are counted, because chat tables are
        // named "<name>(<id>)". The part before the parenthesis is the chat's name.
        if (!entry.is_regular_file() || (extension != ".csv" && extension != ".txt") || name.find('(') == std::string::npos)
            continue;
        tables.push_back(name.substr(0, name.find('(')));
        std::ifstream in(entry.path(), std::ios::binary);
        text += std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::sort(tables.begin(), tables.end());
    // Exactly the four ticked chats get a table. The unticked row and the chats never ticked get
    // none.
    EXPECT_EQ(tables, (std::vector<std::string>{"Ali", "Our Test Group", "Team", "This Is DFIR Two"}));
    EXPECT_NE(text.find("QNAP is the way, my friend."), std::string::npos);
    EXPECT_NE(text.find("hello"), std::string::npos);
    // A message of a WeChat chat that was left unticked must not appear anywhere in the output.
    EXPECT_EQ(text.find("bob later"), std::string::npos);
}

TEST_F(chat_pages_store, OnlyDeletedItemsReachTheDeletedMessagesOfLiveChatsReadably)
{
    // A message of the WhatsApp chat with DFIR Two and one of Bob's WeChat chat came back
    // from the free space, marked as the scan marks them; their chats stay live.
    WaChatRecord* dfir = FirstChat();
    while (dfir != nullptr && Str(dfir->name) != "This Is DFIR Two") dfir = dfir->next;
    ASSERT_NE(dfir, nullptr);
    WaMessageRecord* qnap = dfir->firstMessage;
    while (qnap != nullptr && Str(qnap->text) != "QNAP is the way, my friend.") qnap = qnap->next;
    ASSERT_NE(qnap, nullptr);
    // Marks one WhatsApp message as deleted, and the next step sets the deleted flag bit on one
    // WeChat message. Their chats themselves stay live.
    qnap->deleted = 1;
    WxChatRecord* bob = WxChatOf("wxid_bob");
    ASSERT_NE(bob, nullptr);
    WxMessageRecord* inMm = bob->firstMessage;
    while (inMm != nullptr && Str(inMm->content) != "bob in MM") inMm = inMm->next;
    ASSERT_NE(inMm, nullptr);
    inMm->flags |= WxFlagDeleted;

    ChatFrame& frame = OpenWxChats();
    frame.GetDataTypeNames().selectedTypes = DataTypeWxChat | DataTypeWaChat;
    frame.BuildDataTypeTree(true);
    MainFrameProbe::SetResultsMask(frame, DataTypeWxChat | DataTypeWaChat);
    frame.OnScanResult(DataTypeWaChat, FirstChat());
    Click(L"comboFilter");
    // Under the deleted-only filter, a live chat is listed only when it holds a deleted message.
    EXPECT_EQ(VisibleRows(L"listFriend_WaChat"), std::vector<std::wstring>{L"This Is DFIR Two"});
    // (besides the WeChat chat that no session lists: deleted whole)
    const std::vector<std::wstring> wxShown = VisibleRows(L"listFriend_WxChat");
    EXPECT_EQ(wxShown, (std::vector<std::wstring>{L"Bob", Utf8ToWide(WxNameHash("wxid_unknown"))}));

    // Each chat shows its deleted message alone, readable on its bubble.
    struct Page {
        const wchar_t* chats;
        std::wstring chat;
        const wchar_t* content;
        int tab;
        std::wstring text;
    };
    const Page pages[] = {
        {L"listFriend_WaChat", L"This Is DFIR Two", L"listWAChatContent", 4 + 15, L"QNAP is the way, my friend."},
        {L"listFriend_WxChat", L"Bob", L"listWXChatContent", 4 + 13, L"bob in MM"}};
    // For each page, opens its result tab, selects the chat by its row text, and expects that
    // chat's deleted message to be the only bubble shown.
    for (const Page& page : pages) {
        SCOPED_TRACE(WideToUtf8(page.chats));
        frame.SelectTabPage(page.tab, L"tabScanResult");
        test::PumpPending();
        CListUI* chats = List(page.chats);
        for (int i = 0; i < chats->GetCount(); ++i)
            if (chats->GetItemAt(i)->GetText() == page.chat) chats->SelectItem(i);
        test::PumpPending();
        EXPECT_EQ(VisibleBubbles(page.content), std::vector<std::wstring>{page.text});
        CListUI* content = List(page.content);
        for (int i = 0; i < content->GetCount(); ++i) {
            auto* bubble = dynamic_cast<CListSMSElementUI*>(content->GetItemAt(i));
            if (bubble == nullptr || !bubble->IsSelfVisible()) continue;
            // Deleted messages use the deleted text colour instead of the normal bubble colour.
            EXPECT_EQ(bubble->textColor, kDeletedBubbleTextColor);
            // For the painted message text, the colour under it must differ from the list's
            // background, so the text is drawn on the bubble image. Its contrast against that
            // colour must be at least 4.5.
            for (const PaintedText& painted : PaintedTexts(*bubble, frame.m_pm, content->GetBkColor())) {
                if (painted.text != page.text) continue;
                EXPECT_NE(painted.under, content->GetBkColor()) << "the bubble image under the text";
                EXPECT_GE(ContrastRatio(painted.colour, painted.under), 4.5);
            }
        }
    }

    // The recovery of both chats under the filter writes their deleted messages alone.
    for (const wchar_t* listName : {L"listFriend_WaChat", L"listFriend_WxChat"}) {
        CListUI* chats = List(listName);
        for (int i = 0; i < chats->GetCount(); ++i) {
            auto* element = dynamic_cast<CListThumbElementUI*>(chats->GetItemAt(i));
            if (element == nullptr || !element->IsSelfVisible()) continue;
            element->SetCheck(true);
            frame.m_pm.SendNotify(element, L"thumbcheck");
            test::PumpPending();
        }
    }
    ScopedTempFolder target;
    frame.nextFolder = Utf8ToWide(target.Path());
    {
        BoxAnswerer finalQuestion(L"btnClose");
        Click(L"btnRecovery");
    }
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(target.Path())) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".csv" && extension != ".txt")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        text += std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The recovery under the filter writes the deleted messages, and leaves out the live messages
    // of the same chats.
    EXPECT_NE(text.find("QNAP is the way, my friend."), std::string::npos);
    EXPECT_NE(text.find("bob in MM"), std::string::npos);
    EXPECT_EQ(text.find("bob later"), std::string::npos);
    EXPECT_EQ(text.find("I\u2019m here!"), std::string::npos);
}

// [SECTION] Pictures

TEST_F(chat_pages_store, WeChatPicturesAreAskedForTheirRowsAndCardsAndLinksFirst)
{
    WxAccountRecord* owner = m_media.backup.GetWeChatAccounts()->first;
    // Gives the first account a picture address, so that the account combo asks for it.
    owner->headImageUrl.Assign("http://wx.qlogo.cn/mmhead/owner/132");
    WxChatRecord* ali = WxChatOf("wxid_alice");
    ASSERT_NE(ali, nullptr);
    std::vector<WxMessageRecord*> m = Messages(ali);
    // Pins the fifth and seventh messages to the types that the comments below treat as the card
    // and the link.
    ASSERT_EQ(m[4]->type, 42);
    ASSERT_EQ(m[6]->type, 49);
    // a card and a link whose every piece is a web address, so that the pictures' addresses
    // are ones whichever piece holds them
    m[4]->content = "https://c.example/1^https://c.example/2^https://c.example/3";
    m[6]->content = "https://l.example/1^https://l.example/2^https://l.example/3^https://l.example/4";
    ChatFrame& frame = OpenWxChats();

    // the account beside its combo
    bool accountAsked = false;
    // The account's request targets the picture beside its combo, as the combo's selection
    // picture. It is neither a row picture nor urgent, and it is tied to the first account.
    for (const HeadImageRequest& r : Requests(L"comboWxAccount_WxChat")) {
        EXPECT_EQ(r.url, "http://wx.qlogo.cn/mmhead/owner/132");
        EXPECT_EQ(r.controlName, L"imgWxAccount_WxChat");
        EXPECT_TRUE(r.comboSelectionPicture && !r.rowPicture && !r.urgent);
        EXPECT_EQ(r.index, 0);
        EXPECT_EQ(r.record, owner);
        accountAsked = true;
    }
    // Confirms the loop above ran, so its checks were not passed vacuously.
    EXPECT_TRUE(accountAsked);
    // the rows of partners with a picture, each by its row
    std::vector<std::string> rowUrls;
    // Each row request is for the row's 30-wide Head control, its record is the row's chat, and
    // its address is that partner's head address.
    for (const HeadImageRequest& r : Requests(L"listFriend_WxChat")) {
        SCOPED_TRACE(r.url);
        ASSERT_TRUE(r.rowPicture && !r.urgent);
        EXPECT_EQ(r.width, 30);
        EXPECT_EQ(r.controlName, L"Head");
        ASSERT_LT(r.index, List(L"listFriend_WxChat")->GetCount());
        const auto* chat = ChatOfRow(r.index);
        EXPECT_EQ(r.record, chat);
        EXPECT_EQ(r.url, chat->partner->headUrl);
        rowUrls.push_back(r.url);
    }
    // Only partners with an address are asked for, in row order. Partners with no picture make no
    // request.
    EXPECT_EQ(rowUrls, (std::vector<std::string>{"http://wx.qlogo.cn/mmhead/alice/132", "http://wx.qlogo.cn/mmhead/ghost/132"}));

    // the chat opened: its partner beside the list, the card and the link before the others
    m_pictures.clear();
    SelectChat(0);
    const std::vector<HeadImageRequest> header = Requests(L"listFriend_WxChat");
    ASSERT_EQ(header.size(), 1u);
    // The open chat's partner picture is asked for once, as the list's selection picture, 40 wide,
    // and shown beside the list.
    EXPECT_TRUE(header[0].listSelectionPicture && !header[0].rowPicture);
    EXPECT_EQ(header[0].controlName, L"imgCurrentHead_WxChat");
    EXPECT_EQ(header[0].index, 0);
    EXPECT_EQ(header[0].record, ali);
    EXPECT_EQ(header[0].width, 40);
    struct PictureBubble {
        WxMessageRecord* message;
        int size;
    };
    // The card's picture is asked at 30 square and the link's at 48 square.
    const PictureBubble bubbles[] = {{m[4], 30}, {m[6], 48}};
    std::vector<HeadImageRequest> asked = Requests(L"listWXChatContent");
    // Only the card and the link ask for pictures. They come in message order, marked urgent,
    // which puts them before the row pictures.
    ASSERT_EQ(asked.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const HeadImageRequest& r = asked[i];
        const std::string address = WxBubbleOf(*bubbles[i].message, "").imageAddress;
        // The rfind at position 0 checks that the address starts with the web prefix, which is why
        // every piece of the content was made a web address.
        ASSERT_EQ(address.rfind("https://", 0), 0u);
        EXPECT_EQ(r.url, address);
        EXPECT_TRUE(r.urgent && !r.rowPicture && !r.listSelectionPicture);
        EXPECT_EQ(r.width, bubbles[i].size);
        EXPECT_EQ(r.height, bubbles[i].size);
        EXPECT_EQ(r.controlName, L"");
        EXPECT_EQ(r.record, bubbles[i].message);
        // The request's index is the bubble row's position in the conversation list, so the
        // arriving picture can find its bubble.
        EXPECT_EQ(r.index, List(L"listWXChatContent")->GetItemIndex(WxBubbleOfMessage(bubbles[i].message)));
    }

    // The link's picture arrives (as the worker hands it over) and lands on its bubble.
    const std::string file = CacheFile(m_root.Path(), asked[1].url);
    fs::create_directories(fs::path(file).parent_path());
    { std::ofstream(file, std::ios::binary) << TestPngBytes(48, 48); }
    // The job carries what the worker hands over: the file, address, size, record, list and index
    // that OnHeadImageReady uses to reach the bubble.
    HeadImageJob job;
    job.filePath = Utf8ToWide(file);
    job.url = Utf8ToWide(asked[1].url);
    job.width = job.height = 48;
    job.record = asked[1].record;
    job.listName = asked[1].listName;
    job.index = asked[1].index;
    frame.OnHeadImageReady(&job);
    EXPECT_EQ(WxBubbleOfMessage(m[6])->picturePath, Utf8ToWide(file));
    // Once cached it shows at once and is not asked for again; the card still is.
    m_pictures.clear();
    // Rebuilding the page finds the link's picture in the cache, so it shows at once. Only the
    // card is asked for again.
    frame.ShowWxChatPage(true);
    EXPECT_EQ(WxBubbleOfMessage(m[6])->picturePath, Utf8ToWide(file));
    asked = Requests(L"listWXChatContent");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].record, m[4]);
}

TEST_F(chat_pages_store, WeChatContactAndMemberPicturesAreAskedForTheirRows)
{
    ChatFrame& frame = OpenChats(false, DataTypeWxAddressBook);
    for (WxAccountRecord* account = m_media.backup.GetWeChatAccounts()->first; account; account = account->next)
        frame.GetScanManager().scanAccounts.push_back(account);
    // Three contacts are set up: one with no picture address, one with an address, and a group.
    // They are chained in that order, so their row indexes are 0, 1 and 2.
    WxContactRecord& plain = m_contacts.emplace_back();
    plain = WxContactRecord{};
    plain.userName = "wxid_plain";
    WxContactRecord& lilei = m_contacts.emplace_back();
    lilei = WxContactRecord{};
    lilei.userName = "wxid_lilei";
    lilei.headUrl = "http://wx.qlogo.cn/mmhead/lilei/132";
    WxContactRecord& group = m_contacts.emplace_back();
    group = WxContactRecord{};
    group.userName = "1@chatroom";
    group.kind = 2;
    plain.next = &lilei;
    lilei.next = &group;
    static WxContactRecord noPicture{};
    static WxContactRecord withPicture{};
    noPicture.userName = "wxid_a";
    withPicture.userName = "wxid_b";
    withPicture.headUrl = "http://wx.qlogo.cn/mmhead/b/132";
    // The inner call builds the member with a picture first. The outer node, for the member
    // without one, points at it, so the member list runs no-picture first and picture second.
    group.members = &Member(&noPicture, &Member(&withPicture, nullptr));
    frame.OnScanResult(DataTypeWxAddressBook, &plain);

    std::vector<HeadImageRequest> rows = Requests(L"listFriend_WxAddressBook");
    // Only the contact with an address is asked for, at row 1 and 40 wide. The contact without an
    // address and the group make no request.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].url, "http://wx.qlogo.cn/mmhead/lilei/132");
    EXPECT_TRUE(rows[0].rowPicture);
    EXPECT_EQ(rows[0].controlName, L"Head");
    EXPECT_EQ(rows[0].width, 40);
    EXPECT_EQ(rows[0].index, 1);
    EXPECT_EQ(rows[0].record, &lilei);

    // Selecting the group's row fills the member list with its two members. Only the second
    // member, which has an address, is asked for, and as a member picture rather than a row
    // picture.
    List(L"listFriend_WxAddressBook")->SelectItem(2);
    test::PumpPending();
    ASSERT_EQ(List(L"listWxRoomMember")->GetCount(), 2);
    std::vector<HeadImageRequest> members = Requests(L"listWxRoomMember");
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].url, "http://wx.qlogo.cn/mmhead/b/132");
    EXPECT_FALSE(members[0].rowPicture);
    EXPECT_EQ(members[0].controlName, L"Head");
    EXPECT_EQ(members[0].index, 1);
    EXPECT_EQ(members[0].record, &withPicture);
}

}  // namespace
}  // namespace mainframe_test
