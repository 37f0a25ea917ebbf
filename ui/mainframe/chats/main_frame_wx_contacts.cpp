// [SECTION] chat pages: the WeChat contact page (the account combos of both WeChat pages,
// the contacts of the chosen account by kind, a contact's facts and a group's members).
#include <filesystem>
#include <string>

#include "backup/files/backup_records.h"
#include "foundation/hashes/md5.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/process_values.h"
#include "foundation/text/encoding.h"
#include "foundation/text/format_arguments.h"
#include "platform/duilib/controls/combo.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/controls/list.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "ui/lists/thumb_element.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/main_frame.h"

using namespace DuiLib;

namespace {

// Fills the account combos of the Wx contact and chat pages, turns chains of scanned contact
// records into rows of the contact list, and filters those rows by chosen account, kind option,
// friend filter and the deleted-only flag. Each combo item and list row keeps a raw pointer to its
// record in its tag, and later handlers read the record back through it, so the records must stay
// alive while the rows exist. The chosen account and kind option of each page are kept in
// m_pageAccount and m_pageKindOption under the page numbers below. Choosing a row shows either a
// contact's facts on tab 0 or a group's members on tab 1.
constexpr int kContactPage = 16;
constexpr int kChatPage = 17;
// Text colour of rows and member labels for records whose deleted flag is set; kRowColor is used
// for all others.
constexpr DWORD kDeletedColor = 0xFFFF7F27;
constexpr DWORD kRowColor = 0xFF444444;

// Null C strings become empty strings, so a missing field falls through to the next fallback in
// the name chains below.
std::wstring Text(const char* utf8) { return utf8 != nullptr ? Utf8ToCString(utf8, -1) : std::wstring(); }
std::string Text8(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// Ties a kind radio option's control name to its option number and to the selection control that
// is ticked along with it.
struct KindOption {
    const wchar_t* option;
    int number;
    const wchar_t* ticked;
};
constexpr KindOption kContactOptions[] = {
    {L"optItem_All_WxAddressBook", 1, L"optItem_SelectAll_WxAddressBook"},
    {L"optItem_Friend_WxAddressBook", 6, L"optItem_SelectFriend_WxAddressBook"},
    {L"optItem_Room_WxAddressBook", 7, L"optItem_SelectRoom_WxAddressBook"},
    {L"optItem_Public_WxAddressBook", 8, L"optItem_SelectPublic_WxAddressBook"},
};

// Whether a kind option (and, for the friends, the friend filter's item) shows a kind;
// false for an option number that shows nothing.
bool KindShown(int option, int friendItem, int kind)
{
    // Kinds as the rows use them: 2 is a group, 1 is an official account, and 4 is a kind-0
    // contact whose user name is in WxFilterMap. Friend item 0 shows every friend kind. Example:
    // option 6 with friend item 2 and kind 4 gets past the 1/2 check, and 4 != 0 makes it shown;
    // the same option with kind 0 is hidden.
    switch (option) {
    case 1: return true;
    case 6:
        if (kind == 1 || kind == 2) return false;
        return friendItem == 1 ? kind == 0 : friendItem == 2 ? kind != 0 : true;
    case 7: return kind == 2;
    case 8: return kind == 1;
    case 9: return kind == 4;
    default: return false;
    }
}

bool IsWxFilterName(const char* userName)
{
    // A null name never matches. Otherwise the UTF-8 name is widened and compared with each key of
    // the map in turn.
    if (userName == nullptr) return false;
    const std::wstring name = Utf8ToWide(userName);
    for (const auto& entry : WxFilterMap)
        if (entry.first == name) return true;
    return false;
}

// An account's item of the account combos in the current language.
std::wstring AccountComboText(const WxAccountRecord& account)
{
    std::wstring name = Utf8ToCString(std::string(account.nickname.View()).c_str(), -1);
    // An account with an empty nickname is shown as the localized "Unknown", passed through the
    // same combo template.
    if (name.empty()) name = LoadLangString(L"Unknown", L"UI");
    return FormatWithArguments(LoadLangString(L"NameComboText", L"UI"), {name});
}

// A contact row's name: a group without one is "Groups" with its number among the nameless
// groups of the list (groups counts them); a contact without any name "Unknown".
std::wstring WxContactRowName(const WxContactRecord& contact, int& groups)
{
    // Fallback order is remark, nickname, numbered group label, alias, user name, then "Unknown".
    // A named group therefore never consumes a group number.
    std::wstring name = Text(contact.remark);
    if (name.empty()) name = Text(contact.nickname);
    if (name.empty() && contact.kind == 2)
        name = FormatWithArguments(L"%s%d", {LoadLangString(L"Qun", L"UI"), ++groups});
    if (name.empty()) name = Text(contact.alias);
    if (name.empty()) name = Text(contact.userName);
    return name.empty() ? LoadLangString(L"Unknown", L"UI") : name;
}

}  // namespace

int CMainFrame::PageAccountOf(int page) const
{
    // A page that has had no account chosen reads as account 0.
    auto it = m_pageAccount.find(page);
    return it == m_pageAccount.end() ? 0 : it->second;
}

int CMainFrame::PageKindOptionOf(int page) const
{
    // 0 means no kind option has been chosen yet. RefreshWxAddressBookList ignores that value.
    auto it = m_pageKindOption.find(page);
    return it == m_pageKindOption.end() ? 0 : it->second;
}

// The tag holds the account pointer that RetextWxAccountCombos and OnWxAccountSelect read back.
void CMainFrame::FillWxAccountCombo(std::uint32_t type, bool select, WxAccountRecord* account, bool clear)
{
    auto* combo = dynamic_cast<CComboUI*>(Find(type == DataTypeWxAddressBook ? L"comboWxAccount_WxAddressBook" : L"comboWxAccount_WxChat"));
    if (combo == nullptr) return;
    // Each scan chain calls FillWxAccounts again. Clearing the combo at the index-0 account
    // rebuilds the items instead of adding duplicates.
    if (clear) combo->RemoveAll();
    auto* item = new CListLabelElementUI;
    // The count taken before Add is the position the new item gets, and that position is the one
    // selected below.
    const int index = combo->GetCount();
    item->SetText(AccountComboText(*account));
    item->SetTag(reinterpret_cast<UINT_PTR>(account));
    // When the item cannot be added it is freed and no selection is made.
    if (!combo->Add(item)) {
        delete item;
        return;
    }
    // The combo reports the selection as a user's choice: the account choice runs now.
    if (select) combo->SelectItem(index);
}

void CMainFrame::FillWxAccounts(std::uint32_t type)
{
    const std::vector<WxAccountRecord*>& accounts = m_scanManager.scanAccounts;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        WxAccountRecord* account = accounts[i];
        // Null entries are skipped, so they produce no combo item.
        if (account == nullptr) continue;
        const bool first = account->index == 0;
        // Only the account with index 0 resets the head image to a placeholder and queues its
        // picture. It also clears and selects the combo, which makes it the page's starting
        // account.
        if (first) {
            const bool contacts = type == DataTypeWxAddressBook;
            SetChatHead(contacts ? L"imgWxAccount_WxAddressBook" : L"imgWxAccount_WxChat", 32);
            QueueAccountPicture(contacts, *account, 0, 32);
        }
        FillWxAccountCombo(type, first, account, first);
    }
}

void CMainFrame::RetextWxAccountCombos()
{
    for (const wchar_t* name : {L"comboWxAccount_WxAddressBook", L"comboWxAccount_WxChat"}) {
        auto* combo = dynamic_cast<CComboUI*>(Find(name));
        // Rebuilds each item's text from its account record, for example after a language change.
        // Items without a tag are left as they are.
        for (int i = 0; combo != nullptr && i < combo->GetCount(); ++i) {
            CControlUI* item = combo->GetItemAt(i);
            if (item != nullptr && item->GetTag() != 0)
                item->SetText(AccountComboText(*reinterpret_cast<const WxAccountRecord*>(item->GetTag())));
        }
    }
}

void CMainFrame::QueueAccountPicture(bool contacts, const WxAccountRecord& account, int item, int size)
{
    // The picture goes to the combo item at position item and also to the head image control,
    // through the comboSelectionPicture flag.
    QueueWxPicture({.url = std::string(account.headImageUrl.View()), .width = size, .height = size,
                    .listName = contacts ? L"comboWxAccount_WxAddressBook" : L"comboWxAccount_WxChat",
                    .controlName = contacts ? L"imgWxAccount_WxAddressBook" : L"imgWxAccount_WxChat", .index = item,
                    .record = &account, .comboSelectionPicture = true});
}

void CMainFrame::OnWxAccountSelect(std::uint32_t type)
{
    const bool contacts = type == DataTypeWxAddressBook;
    auto* combo = dynamic_cast<CComboUI*>(Find(contacts ? L"comboWxAccount_WxAddressBook" : L"comboWxAccount_WxChat"));
    const int selected = combo != nullptr ? combo->GetCurSel() : -1;
    if (selected < 0) return;
    // The index is stored before the tag check, so the page account follows the combo even for an
    // item without a record.
    m_pageAccount[contacts ? kContactPage : kChatPage] = selected;
    CControlUI* item = combo->GetItemAt(selected);
    if (item == nullptr || item->GetTag() == 0) return;
    SetChatHead(contacts ? L"imgWxAccount_WxAddressBook" : L"imgWxAccount_WxChat", 30);
    QueueAccountPicture(contacts, *reinterpret_cast<const WxAccountRecord*>(item->GetTag()), selected, 30);
    // On the chat page the rest of the work is passed on. The code below applies only to the
    // contact page.
    if (!contacts) return OnWxChatAccountChosen();
    if (auto* list = dynamic_cast<CListUI*>(Find(L"listFriend_WxAddressBook"))) {
        list->SelectItem(-1);
        for (int i = 0; i < list->GetCount(); ++i) {
            CControlUI* row = list->GetItemAt(i);
            const auto* contact = row != nullptr ? reinterpret_cast<const WxContactRecord*>(row->GetTag()) : nullptr;
            if (contact == nullptr) continue;
            // Rows are shown for every kind of the chosen account, matching the kind option that
            // is reset to All below.
            row->SetVisible(contact->hidden == 0 && contact->accountIndex == selected &&
                            (!m_deletedOnly || contact->deleted != 0));
        }
        // Empty values clear the contact facts, so facts from the previous account are not left
        // showing.
        SetWxContactDetail(L"", L"", L"", L"", L"", L"", L"", L"");
        SetChecked(L"optItem_All_WxAddressBook", true);
        SetChecked(L"optItem_SelectAll_WxAddressBook", true);
        m_pageKindOption[kContactPage] = 1;
        // Resetting the friend filter to its first item and hiding it keeps its state consistent
        // with the All option.
        if (auto* filter = dynamic_cast<CComboUI*>(Find(L"comboFriendFilter_WxAddressBook"))) filter->SelectItem(0);
        SetVisible(L"comboFriendFilter_WxAddressBook", false);
        SetVisible(L"comboFriendFilterBg_WxAddressBook", false);
    }
}

void CMainFrame::AddWxAddressBookRecords(WxContactRecord* first)
{
    FillWxAccounts(DataTypeWxAddressBook);
    // An empty chain only refreshes the type's count with the rows already added.
    if (first == nullptr) return UpdateTypeCount(DataTypeWxAddressBook, m_wxContactRows);
    auto tree = m_typeTreeItems.find(DataTypeWxAddressBook);
    if (tree == m_typeTreeItems.end() || tree->second == nullptr) return;
    // The tick state of the type's tree item becomes both each new row's check mark and the
    // record's checked flag.
    const bool ticked = tree->second->ticked;
    auto* list = dynamic_cast<CListUI*>(Find(L"listFriend_WxAddressBook"));
    for (WxContactRecord* contact = first; contact != nullptr && list != nullptr; contact = contact->next) {
        // The record itself is changed to kind 4, so later kind filtering and KindShown read the
        // new value.
        if (contact->kind == 0 && IsWxFilterName(contact->userName)) contact->kind = 4;
        auto* row = new CListThumbElementUI(&m_pm);
        row->rowStyle = CListThumbElementUI::kWxContact;
        row->SetFixedHeight(50);
        row->SetFixedWidth(40);
        // New rows start visible only for account 0, the account that FillWxAccounts has just
        // selected.
        row->SetVisible(contact->accountIndex == 0 && (!m_deletedOnly || contact->deleted != 0));
        // m_wxContactGroups persists across chains, so group numbers continue from earlier chains.
        row->SetText(WxContactRowName(*contact, m_wxContactGroups));
        row->textColor = contact->deleted != 0 ? kDeletedColor : kRowColor;
        row->SetTag(reinterpret_cast<UINT_PTR>(contact));
        row->defaultAvatar = contact->kind == 2   ? L"../default/icon/wx_room_head.png"
                             : contact->kind == 1 ? L"../default/icon/wx_public_head.png"
                                                  : L"../default/icon/wx_friend_head.png";
        // A row that cannot be added is freed and skipped, and m_wxContactRows does not advance
        // for it.
        if (!list->Add(row)) {
            delete row;
            continue;
        }
        row->SetCheck(ticked);
        // The running row count serves as the row's list position for the picture request, and as
        // its key in the result store below.
        QueueWxPicture({.url = Text8(contact->headUrl), .width = 40, .height = 40,
                        .listName = L"listFriend_WxAddressBook", .controlName = L"Head", .index = m_wxContactRows,
                        .record = contact, .rowPicture = true});
        contact->checked = ticked ? 1 : 0;
        if (m_resultStore) m_resultStore->AddRecord(DataTypeWxAddressBook, m_wxContactRows, contact);
        ++m_wxContactRows;
    }
    UpdateTypeCount(DataTypeWxAddressBook, m_wxContactRows);
}

void CMainFrame::RetextWxAddressBookPage()
{
    // The counter starts again from 0 and the rows are walked in list order, so each nameless
    // group gets back the number it had when it was added.
    int groups = 0;
    auto* list = dynamic_cast<CListUI*>(Find(L"listFriend_WxAddressBook"));
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        CControlUI* row = list->GetItemAt(i);
        const auto* contact = row != nullptr ? reinterpret_cast<const WxContactRecord*>(row->GetTag()) : nullptr;
        if (contact != nullptr) row->SetText(WxContactRowName(*contact, groups));
    }
}

void CMainFrame::ShowWxContactRows(int option, int friendItem)
{
    auto* list = dynamic_cast<CListUI*>(Find(L"listFriend_WxAddressBook"));
    if (list == nullptr) return;
    const int account = PageAccountOf(kContactPage);
    int visible = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        CControlUI* row = list->GetItemAt(i);
        const auto* contact = row != nullptr ? reinterpret_cast<const WxContactRecord*>(row->GetTag()) : nullptr;
        if (contact == nullptr) continue;
        // A row is visible only if it belongs to the page's account, is not hidden, passes the
        // deleted-only flag, and has a kind that the option shows.
        const bool shown = contact->accountIndex == account && contact->hidden == 0 &&
                           (!m_deletedOnly || contact->deleted != 0) && KindShown(option, friendItem, contact->kind);
        row->SetVisible(shown);
        visible += shown ? 1 : 0;
    }
    // The selection, the facts, the member list and the tab are all reset, so nothing from a row
    // that is now filtered out stays on screen.
    list->SelectItem(-1);
    SetWxContactDetail(L"", L"", L"", L"", L"", L"", L"", L"");
    if (auto* members = dynamic_cast<CListUI*>(Find(L"listWxRoomMember"))) {
        // The scroll position is reset before the member rows are removed.
        members->SetScrollPos({0, 0});
        members->RemoveAll();
    }
    if (auto* tab = dynamic_cast<CTabLayoutUI*>(Find(L"tabWxAddressBook"))) tab->SelectItem(0);
    // When no row passes the filters, the list layout is swapped for the empty-state text.
    SetVisible(L"LayoutWxAddressBook", visible > 0);
    SetVisible(L"LayoutWxAddressBook_EmptyText", visible == 0);
}

void CMainFrame::OnWxContactKindOption(const std::wstring& name)
{
    for (const KindOption& option : kContactOptions) {
        if (name != option.option) continue;
        // Clicking the option that is already current does nothing, so the friend filter keeps its
        // chosen item.
        if (PageKindOptionOf(kContactPage) == option.number) return;
        m_pageKindOption[kContactPage] = option.number;
        SetChecked(option.ticked, true);
        if (auto* filter = dynamic_cast<CComboUI*>(Find(L"comboFriendFilter_WxAddressBook"))) filter->SelectItem(0);
        // The friend filter is shown only under the friends option (6), and it always restarts at
        // item 0.
        SetVisible(L"comboFriendFilter_WxAddressBook", option.number == 6);
        SetVisible(L"comboFriendFilterBg_WxAddressBook", option.number == 6);
        return ShowWxContactRows(option.number, 0);
    }
}

void CMainFrame::OnWxFriendFilterSelect()
{
    auto* filter = dynamic_cast<CComboUI*>(Find(L"comboFriendFilter_WxAddressBook"));
    if (filter == nullptr || filter->GetCurSel() < 0) return;
    // The filter always applies to the friends option, because it is visible only while that
    // option is chosen.
    ShowWxContactRows(6, filter->GetCurSel());
}

void CMainFrame::RefreshWxAddressBookList()
{
    // Nothing happens unless address book results are present in m_resultsMask.
    if ((m_resultsMask & DataTypeWxAddressBook) == 0) return;
    const int option = PageKindOptionOf(kContactPage);
    // Only option 1 and options 6 to 9 are refreshed; other values, including 0, leave the rows as
    // they are.
    if (option != 1 && (option < 6 || option > 9)) return;
    auto* filter = dynamic_cast<CComboUI*>(Find(L"comboFriendFilter_WxAddressBook"));
    // The friend filter's item is kept only for option 6. Every other option passes 0.
    ShowWxContactRows(option, option == 6 && filter != nullptr ? filter->GetCurSel() : 0);
}

void CMainFrame::ShowWxContactDetail(WxContactRecord* contact)
{
    if (contact == nullptr) return;
    // Groups show their member list instead of the contact facts.
    if (contact->kind == 2) return ShowWxGroupMembers(contact);
    if (auto* tab = dynamic_cast<CTabLayoutUI*>(Find(L"tabWxAddressBook"))) tab->SelectItem(0);
    std::wstring avatar;
    if (contact->headUrl != nullptr && contact->headUrl[0] != '\0') {
        // 32 hex digits plus the terminator. The avatar file is named after the MD5 hex digest of
        // the head URL, under the backup root's head/wechat folder.
        char hex[33] = {};
        Md5Hex(contact->headUrl, hex, sizeof hex);
        avatar = theCurrentDevice.backupRoot + L"head/wechat/" + Utf8ToWide(hex) + L".jpg";
    }
    const std::wstring userName = Text(contact->userName);
    std::wstring wxId = Text(contact->alias);
    // A contact without an alias shows its user name as the Wx ID as well.
    if (wxId.empty()) wxId = userName;
    SetWxContactDetail(userName, wxId, Text(contact->nickname), Text(contact->remark), Text(contact->phone),
                       Text(contact->region), Text(contact->signature), avatar);
}

void CMainFrame::SetWxContactDetail(const std::wstring& userName, const std::wstring& wxId, const std::wstring& nickname,
                                    const std::wstring& remark, const std::wstring& phone, const std::wstring& region,
                                    const std::wstring& signature, const std::wstring& avatarFile)
{
    if (CControlUI* head = Find(L"imgHead_WxAddressBook")) {
        std::error_code error;
        // The error_code overload keeps a filesystem failure from throwing. A failure counts as no
        // file, and the default head is shown instead.
        const bool present = !avatarFile.empty() && std::filesystem::is_regular_file(WideToUtf8(avatarFile), error);
        head->SetBkImage(L"file='" + (present ? avatarFile : std::wstring(L"../default/icon/head64.png")) + L"'");
    }
    SetText(L"txtNickname_WxAddressBook", nickname);
    SetText(L"txtRemarkName_WxAddressBook", remark);
    SetText(L"txtWxId_WxAddressBook", wxId);
    // The userName argument fills the default-ID label, while wxId fills the Wx ID label.
    SetText(L"txtWxDefaultId_WxAddressBook", userName);
    SetText(L"txtAddress_WxAddressBook", region);
    SetText(L"txtPhone_WxAddressBook", phone);
    SetText(L"txtSign_WxAddressBook", signature);
}

void CMainFrame::ShowWxGroupMembers(WxContactRecord* group)
{
    // Group records reach this method only from ShowWxContactDetail, after its null check.
    if (auto* tab = dynamic_cast<CTabLayoutUI*>(Find(L"tabWxAddressBook"))) tab->SelectItem(1);
    auto* list = dynamic_cast<CListUI*>(Find(L"listWxRoomMember"));
    if (list == nullptr) return;
    // The member rows are rebuilt on every call.
    list->RemoveAll();
    int rows = 0;
    for (WxMemberNode* node = group->members; node != nullptr; node = node->next) {
        WxContactRecord* member = node->contact;
        // Null nodes and hidden members add no row at all. Deleted-only mode, by contrast, adds
        // non-deleted members as invisible rows.
        if (member == nullptr || member->hidden != 0) continue;
        const std::wstring userName = Text(member->userName);
        std::wstring wxId = Text(member->alias);
        if (wxId.empty()) wxId = userName;
        std::wstring shown = Text(member->remark);
        // Members use only the remark or the nickname, so the shown name can be empty.
        if (shown.empty()) shown = Text(member->nickname);
        if (!AddWxGroupMemberRow(member->deleted != 0, userName, wxId, shown, member,
                                 !m_deletedOnly || member->deleted != 0))
            continue;
        // rows counts only the rows actually added, so it equals the new row's position in the
        // list.
        QueueWxPicture({.url = Text8(member->headUrl), .width = 40, .height = 40, .listName = L"listWxRoomMember",
                        .controlName = L"Head", .index = rows, .record = member});
        ++rows;
    }
}

bool CMainFrame::AddWxGroupMemberRow(bool deleted, const std::wstring& userName, const std::wstring& wxId,
                                     const std::wstring& shownName, WxContactRecord* member, bool visible)
{
    auto* list = dynamic_cast<CListUI*>(Find(L"listWxRoomMember"));
    if (list == nullptr) return false;
    // The template is read once; later rows are made from its parsed markup.
    CControlUI* row = m_memberRowBuilder.GetMarkup()->IsValid()
                          ? m_memberRowBuilder.Create(nullptr, &m_pm)
                          : m_memberRowBuilder.Create(L"list_item_wx_room_member.xml", nullptr, nullptr, &m_pm);
    // Returns false when the list is missing, the row cannot be built or it cannot be added. The
    // caller then queues no picture and does not count the row.
    if (row == nullptr) return false;
    if (!list->Add(row)) {
        delete row;
        return false;
    }
    row->SetVisible(visible);
    row->SetTag(reinterpret_cast<UINT_PTR>(member));
    const DWORD color = deleted ? kDeletedColor : kRowColor;
    // Every member row starts with the default friend head.
    if (CControlUI* head = m_pm.FindSubControlByName(row, L"Head")) head->SetBkImage(L"file='../default/icon/wx_friend_head.png'");
    const std::pair<const wchar_t*, const std::wstring*> texts[] = {
        {L"Nickname", &shownName}, {L"WxID", &wxId}, {L"WxDefaultID", &userName}};
    for (const auto& [name, text] : texts) {
        if (CControlUI* label = m_pm.FindSubControlByName(row, name)) {
            label->SetText(*text);
            // Only label controls take the deleted or normal colour. Other controls get just the
            // text.
            if (auto* asLabel = dynamic_cast<CLabelUI*>(label)) asLabel->SetTextColor(color);
        }
    }
    return true;
}
