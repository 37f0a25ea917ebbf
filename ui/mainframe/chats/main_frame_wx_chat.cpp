// [SECTION] chat pages: the WeChat chat page (the chats of the chosen account by partner
// kind, a chat's conversation a page at a time, its refresh and re-texting).
#include <string>

#include "backup/files/backup_records.h"
#include "backup/files/file_parser.h"
#include "foundation/language/language_text.h"
#include "foundation/text/code_page.h"
#include "foundation/text/encoding.h"
#include "foundation/text/format_arguments.h"
#include "foundation/text/time_version.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/core/wait_cursor.h"
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/stores/deleted_filter.h"
#include "ui/lists/thumb_element.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/chats/chat_paging.h"
#include "ui/mainframe/main_frame.h"

using namespace DuiLib;

namespace {

// The page number that keys m_pageAccount and m_pageKindOption for this page; the test reads
// PageKindOptionOf(17).
constexpr int kChatPage = 17;
// Text colour of rows whose chat has WxFlagDeleted; kRowColor is used for the others.
constexpr DWORD kDeletedColor = 0xFFFF7F27;
constexpr DWORD kRowColor = 0xFF444444;
// Control names handed to DecideChatPage to tell which paging button was clicked.
constexpr ChatPagingButtons kWxButtons{L"btnGoFirstPage_WxChat", L"btnGoPrevPage_WxChat", L"btnGoNextPage_WxChat",
                                       L"btnGoLastPage_WxChat"};

// A null string reads as empty.
std::wstring Text(const char* utf8) { return utf8 != nullptr ? Utf8ToCString(utf8, -1) : std::wstring(); }

// A kind option: the option control's name, the number stored as the page's kind option, and the
// option ticked along with it.
struct KindOption {
    const wchar_t* option;
    int number;
    const wchar_t* ticked;
};
constexpr KindOption kChatOptions[] = {
    {L"optItem_All_WxChat", 1, L"optItem_SelectAll_WxChat"},
    {L"optItem_Friend_WxChat", 6, L"optItem_SelectFriend_WxChat"},
    {L"optItem_Room_WxChat", 7, L"optItem_SelectRoom_WxChat"},
    {L"optItem_Public_WxChat", 8, L"optItem_SelectPublic_WxChat"},
    {L"optItem_Unknown_WxChat", 9, L"optItem_SelectUnknown_WxChat"},
};

// The partner kind an option shows; -1 for every kind. Any other number reads as friends.
int PartnerKindOf(int option)
{
    // Option numbers are the ones in kChatOptions: 1 All, 6 friends, 7 groups (kind 2, which
    // WxRowName numbers as groups), 8 public, 9 unknown.
    switch (option) {
    case 1: return -1;
    case 7: return 2;
    case 8: return 1;
    case 9: return 4;
    default: return 0;
    }
}

// The list's second line: a text message shows its content; pictures, audio, video (43 and 62) and
// files show their language name in brackets; any other type shows nothing.
std::wstring WxPreview(const WxMessageRecord& message)
{
    const wchar_t* key = nullptr;
    switch (message.type) {
    case 1: return Text(message.content);
    case 3: key = L"WxTypePic"; break;
    case 34: key = L"WxTypeAudio"; break;
    case 43:
    case 62: key = L"WxTypeVideo"; break;
    case 100002: key = L"WxTypeFile"; break;
    default: return {};
    }
    return FormatWithArguments(L"[%s]", {LoadLangString(key, L"UI")});
}

std::wstring PartnerName(const WxContactRecord& partner)
{
    // The remark wins over the nickname; the result may still be empty.
    std::wstring name = Text(partner.remark);
    if (name.empty()) name = Text(partner.nickname);
    return name;
}

// A row's name: a group without one is "Groups" with its number among the nameless groups
// of the list (groups counts them), any other partner without one "Unknown".
std::wstring WxRowName(const WxContactRecord& partner, int& groups)
{
    const std::wstring name = PartnerName(partner);
    if (!name.empty()) return name;
    // groups is incremented before use, so the first nameless group is "Qun1", the next "Qun2".
    // Chats that never get a row do not use up a number.
    if (partner.kind == 2) return FormatWithArguments(L"%s%d", {LoadLangString(L"Qun", L"UI"), ++groups});
    return LoadLangString(L"Unknown", L"UI");
}

// A row's second line (the last message) and its message count, in the current language.
void SetWxRowTexts(CListThumbElementUI& row, const WxChatRecord& chat)
{
    row.subText = chat.lastMessage != nullptr ? WxPreview(*chat.lastMessage) : std::wstring();
    // ChatMessageCountText gives the count's wording: the test reads TotalText for 999,
    // MaxTotalText for 1000, and "2 messages" and "1 message".
    row.rightSubText = ChatMessageCountText(chat.messageCount);
}

}  // namespace

// Called once per chain of chats; a null first only refreshes the type count. m_wxListedTotal,
// m_wxChatGroups and m_wxChatRows run on across calls, so a second chain continues the totals,
// group numbers and row indexes of the first.
void CMainFrame::AddWxChatRecords(WxChatRecord* first)
{
    // The account choices are filled before the null check, so they are filled even for an empty
    // result.
    FillWxAccounts(DataTypeWxChat);
    if (first == nullptr) return UpdateTypeCount(DataTypeWxChat, m_wxListedTotal);
    auto tree = m_typeTreeItems.find(DataTypeWxChat);
    if (tree == m_typeTreeItems.end() || tree->second == nullptr) return;
    auto* list = dynamic_cast<CListUI*>(Find(L"listFriend_WxChat"));
    if (list == nullptr) return;
    const bool ticked = tree->second->ticked;
    for (WxChatRecord* chat = first; chat != nullptr; chat = chat->next) {
        const WxContactRecord* partner = chat->partner;
        // A chat without a partner or without messages gets no row, no total and no record.
        if (partner == nullptr || chat->messageCount == 0) continue;
        m_wxListedTotal += chat->messageCount;
        auto* row = new CListThumbElementUI(&m_pm);
        row->rowStyle = CListThumbElementUI::kWxChat;
        row->SetFixedHeight(50);
        row->SetFixedWidth(40);
        const bool deleted = (chat->flags & WxFlagDeleted) != 0;
        // Only the chosen account's chats start visible; another account's chats wait hidden until
        // it is chosen.
        row->SetVisible(partner->accountIndex == PageAccountOf(kChatPage) &&
                        (!m_deletedOnly || PassesDeletedOnly(*chat)));
        row->SetText(WxRowName(*partner, m_wxChatGroups));
        // The date shows only for a last message with a time above 0.
        if (const WxMessageRecord* last = chat->lastMessage; last != nullptr && last->time > 0) {
            char buffer[kLocalTimeBufferSize] = {};
            FormatLocalTime(last->time, "%Y-%m-%d", buffer);
            row->rightText = MultiByteToCString(buffer, -1, CP_ACP);
        }
        SetWxRowTexts(*row, *chat);
        row->textColor = deleted ? kDeletedColor : kRowColor;
        row->defaultAvatar = L"../default/icon/wx_room_head.png";
        // The row carries its chat; ShowWxChatRows and RetextWxChatPage read it back from the tag.
        row->SetTag(reinterpret_cast<UINT_PTR>(chat));
        // A row the list refuses is freed here and gets no row index, picture or record.
        if (!list->Add(row)) {
            delete row;
            continue;
        }
        row->SetCheck(ticked);
        // m_wxChatRows is the index this row has among the rows added so far; the fetched head
        // picture is put on the row with that index.
        if (partner->headUrl != nullptr)
            QueueWxPicture({.url = partner->headUrl, .width = 30, .height = 30, .listName = L"listFriend_WxChat",
                            .controlName = L"Head", .index = m_wxChatRows, .record = chat, .rowPicture = true});
        // The chat's checked flag follows the type's tree tick. The cast is needed because ~
        // promotes the flag to int.
        chat->flags = static_cast<std::uint8_t>(ticked ? chat->flags | WxFlagChecked : chat->flags & ~WxFlagChecked);
        // Records are filed under the same running index as the row, so record i belongs to row i.
        if (m_resultStore) m_resultStore->AddRecord(DataTypeWxChat, m_wxChatRows, chat);
        ++m_wxChatRows;
    }
    UpdateTypeCount(DataTypeWxChat, m_wxListedTotal);
}

// A chat is shown when it has a partner, is not hidden, belongs to the chosen account, passes the
// deleted-only filter when that is on, and, unless partnerKind is negative, has that partner kind.
bool CMainFrame::IsWxChatShown(const WxChatRecord& chat, int partnerKind) const
{
    const WxContactRecord* partner = chat.partner;
    return partner != nullptr && (chat.flags & WxFlagHidden) == 0 && partner->accountIndex == PageAccountOf(kChatPage) &&
           (!m_deletedOnly || PassesDeletedOnly(chat)) && (partnerKind < 0 || partner->kind == partnerKind);
}

// Applies IsWxChatShown to every tagged row and returns how many stay visible. Callers use the
// count to choose between the list layout and the empty text.
int CMainFrame::ShowWxChatRows(int partnerKind)
{
    auto* list = dynamic_cast<CListUI*>(Find(L"listFriend_WxChat"));
    if (list == nullptr) return 0;
    int visible = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        CControlUI* row = list->GetItemAt(i);
        const auto* chat = row != nullptr ? reinterpret_cast<const WxChatRecord*>(row->GetTag()) : nullptr;
        if (chat == nullptr) continue;
        const bool shown = IsWxChatShown(*chat, partnerKind);
        row->SetVisible(shown);
        visible += shown ? 1 : 0;
    }
    return visible;
}

// A newly chosen account starts with no selection, all its chats visible, an empty conversation,
// and both "All" options ticked as kind option 1.
void CMainFrame::OnWxChatAccountChosen()
{
    auto* list = dynamic_cast<CListUI*>(Find(L"listFriend_WxChat"));
    if (list == nullptr) return;
    list->SelectItem(-1);
    ShowWxChatRows(-1);
    ClearWxConversation();
    SetChecked(L"optItem_All_WxChat", true);
    SetChecked(L"optItem_SelectAll_WxChat", true);
    m_pageKindOption[kChatPage] = 1;
}

// Unknown names and the option already in force do nothing. The new option is stored even with no
// account chosen, but rows are filtered only once an account is chosen.
void CMainFrame::OnWxChatKindOption(const std::wstring& name)
{
    for (const KindOption& option : kChatOptions) {
        if (name != option.option) continue;
        if (PageKindOptionOf(kChatPage) == option.number) return;
        m_pageKindOption[kChatPage] = option.number;
        SetChecked(option.ticked, true);
        auto account = m_pageAccount.find(kChatPage);
        if (account == m_pageAccount.end() || account->second == -1) return;
        const int visible = ShowWxChatRows(PartnerKindOf(option.number));
        if (auto* list = dynamic_cast<CListUI*>(Find(L"listFriend_WxChat"))) list->SelectItem(-1);
        ClearWxConversation();
        // With no chat of the kind visible, the empty text replaces the list layout; for example,
        // "Public" in the test.
        SetVisible(L"LayoutWxChat", visible > 0);
        SetVisible(L"LayoutWxChat_EmptyText", visible == 0);
        return;
    }
}

void CMainFrame::RefreshWxChatList(bool reshow)
{
    // Nothing to refresh unless WeChat chats are among the results and an account is chosen.
    if ((m_resultsMask & DataTypeWxChat) == 0) return;
    auto account = m_pageAccount.find(kChatPage);
    if (account == m_pageAccount.end() || account->second == -1) return;
    const int visible = ShowWxChatRows(PartnerKindOf(PageKindOptionOf(kChatPage)));
    auto* list = dynamic_cast<CListUI*>(Find(L"listFriend_WxChat"));
    if (list == nullptr || Find(L"listWXChatContent") == nullptr) return;
    // The pane shows a chat the list shows, or nothing.
    if (!IsSelectionShown(*list)) {
        list->SelectItem(-1);
        ClearWxConversation();
    } else if (reshow) {
        ShowItemDetail(DataTypeWxChat, L"listFriend_WxChat");
    }
    // Also when the selected chat is shown again: the empty text must not stay over rows.
    SetVisible(L"LayoutWxChat", visible > 0);
    SetVisible(L"LayoutWxChat_EmptyText", visible == 0);
}

bool CMainFrame::IsWxMessageVisible(const WxMessageRecord& message) const
{
    // Hidden messages are never visible; in deleted-only mode, only deleted ones are.
    return (message.flags & WxFlagHidden) == 0 && (!m_deletedOnly || (message.flags & WxFlagDeleted) != 0);
}

// Starts a chat at page 1 and counts pages over visible messages only. In the test, 120 messages
// with 10 hidden leave 110 visible, giving three pages (50, 50, 10).
void CMainFrame::ShowWxConversation(WxChatRecord* chat)
{
    if (chat == nullptr) return;
    m_wxChat = chat;
    m_wxChatPage = 1;
    m_wxChatPageCount = CountChatPages(chat->firstMessage, chat->messageCount,
                                       [this](const WxMessageRecord& m) { return IsWxMessageVisible(m); });
    // The head is reset before a picture is queued, and a picture is queued only for a selected
    // row.
    SetChatHead(L"imgCurrentHead_WxChat");
    auto* list = dynamic_cast<CListUI*>(Find(L"listFriend_WxChat"));
    if (chat->partner != nullptr && chat->partner->headUrl != nullptr && list != nullptr && list->GetCurSel() >= 0)
        QueueWxPicture({.url = chat->partner->headUrl, .width = 40, .height = 40, .listName = L"listFriend_WxChat",
                        .controlName = L"imgCurrentHead_WxChat", .index = list->GetCurSel(), .record = chat,
                        .listSelectionPicture = true});
    ShowWxChatPage(true);
}

void CMainFrame::ShowWxChatHeader()
{
    // Callers set m_wxChat before calling. A nameless group is titled "Qun" without the number its
    // list row has.
    const WxContactRecord* partner = m_wxChat->partner;
    std::wstring name = partner != nullptr ? PartnerName(*partner) : std::wstring();
    if (name.empty() && partner != nullptr && partner->kind == 2) name = LoadLangString(L"Qun", L"UI");
    if (name.empty()) name = LoadLangString(L"Unknown", L"UI");
    SetText(L"txtcurrentName_WxChat", name);
    SetText(L"txtTotal_WxChat",
            FormatWithArguments(LoadLangString(L"CurWxChatTotal", L"UI"), {m_wxChat->messageCount}));
    SetText(L"txtPageNum_WxChat",
            FormatWithArguments(LoadLangString(L"PageText", L"UI"), {m_wxChatPage, m_wxChatPageCount}));
}

// A linear search of the parser's account chain by index. It returns null without a parser,
// without accounts, or when no account has that index.
const WxAccountRecord* CMainFrame::WxAccountOf(int index)
{
    IFileParser* parser = GetFileParser();
    WxAccountList* accounts = parser != nullptr ? parser->GetWeChatAccounts() : nullptr;
    for (const WxAccountRecord* account = accounts != nullptr ? accounts->first : nullptr; account != nullptr;
         account = account->next)
        if (account->index == index) return account;
    return nullptr;
}

void CMainFrame::ShowWxChatPage(bool reset)
{
    // Shows the wait cursor while the page is laid out; it is restored when wait goes out of
    // scope.
    CWaitCursor wait;
    auto* list = dynamic_cast<CListUI*>(Find(L"listWXChatContent"));
    if (m_wxChat == nullptr || list == nullptr) return;
    // Each page opens scrolled to the top.
    list->SetScrollPos({0, 0});
    ShowWxChatHeader();
    // Only a fresh start clears the page box and its tip. Page moves and re-texting keep them as
    // DecideChatPage left them.
    if (reset) {
        SetText(L"editSearch_Page_WxChat", L"");
        HideChatPageTip();
    }
    const WxAccountRecord* account = m_wxChat->partner != nullptr ? WxAccountOf(m_wxChat->partner->accountIndex) : nullptr;
    if (account == nullptr) {
        // The chat shown before would stay under the new header otherwise.
        list->RemoveAll();
        return;
    }
    const std::string folder(account->accountFolder.View());
    // ForEachMessageOfPage passes each message of the page with its visibility, and firstRow for
    // the one that empties the list. Hidden messages are laid out as hidden rows, so page 2 of the
    // test starts at message 60: the first 60 hold 50 visible ones.
    ForEachMessageOfPage(
        m_wxChat->firstMessage, m_wxChat->messageCount, m_wxChatPage,
        [this](const WxMessageRecord& m) { return IsWxMessageVisible(m); },
        [&](const WxMessageRecord& m, bool visible, bool firstRow) {
            // LayOutWxMessage takes the record as non-const because it hands it to rows and queued
            // pictures as their record.
            LayOutWxMessage(const_cast<WxMessageRecord&>(m), folder, visible, firstRow);
        });
}

void CMainFrame::GoToWxChatPage(const std::wstring& command)
{
    // target 0 means stay. For three pages, "7" or "abc" clears the box and shows the tip with the
    // range while the page stays, and " 3x" moves to page 3 without a tip.
    const ChatPageMove move = DecideChatPage(command, kWxButtons, m_wxChatPage, m_wxChatPageCount);
    if (move.wrongBox) {
        CControlUI* box = Find(L"editSearch_Page_WxChat");
        if (box != nullptr) box->SetText(L"");
        ShowChatPageTip(box, m_wxChatPageCount);
    } else if (move.hideTip) {
        HideChatPageTip();
    }
    if (move.target == 0) return;
    m_wxChatPage = move.target;
    ShowWxChatPage(move.reset);
}

void CMainFrame::ClearWxConversation()
{
    // Page 0 marks an empty pane; RetextWxChatPage relays a page only above 0. m_wxChat itself is
    // left as it was.
    m_wxChatPage = 0;
    m_wxChatPageCount = 0;
    SetText(L"txtPageNum_WxChat", FormatWithArguments(LoadLangString(L"PageText", L"UI"), {1, 1}));
    SetText(L"txtTotal_WxChat", FormatWithArguments(LoadLangString(L"CurWxChatTotal", L"UI"), {0}));
    SetText(L"txtcurrentName_WxChat", L"");
    SetChatHead(L"imgCurrentHead_WxChat");
    SetText(L"editSearch_Page_WxChat", L"");
    HideChatPageTip();
    if (auto* list = dynamic_cast<CListUI*>(Find(L"listWXChatContent"))) list->RemoveAll();
}

void CMainFrame::RetextWxChatPage()
{
    RetextWxAccountCombos();
    // Nameless groups are numbered afresh in list order, starting from a local counter at 0.
    int groups = 0;
    auto* list = dynamic_cast<CListUI*>(Find(L"listFriend_WxChat"));
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        auto* row = dynamic_cast<CListThumbElementUI*>(list->GetItemAt(i));
        const auto* chat = row != nullptr ? reinterpret_cast<const WxChatRecord*>(row->GetTag()) : nullptr;
        if (chat == nullptr || chat->partner == nullptr) continue;
        row->SetText(WxRowName(*chat->partner, groups));
        SetWxRowTexts(*row, *chat);
    }
    // The page shown is laid out again: its bubbles hold texts of the language.
    if (m_wxChat != nullptr && m_wxChatPage > 0) ShowWxChatPage(false);
}
