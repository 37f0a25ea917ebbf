// [SECTION] result page rules: the table of the result pages by data type. Each page fills
// its own functions in its row (PageCall<&CMainFrame::Name>); null: none yet.
#include "scan/data_type.h"
#include "ui/mainframe/main_frame.h"
#include "ui/mainframe/rules/result_pages.h"

// Built once, on the first call, as a function-local static, so the returned reference stays valid
// for the rest of the program. Each row's designated initializers follow the order of ResultPage's
// fields. The WeChat and WhatsApp pages have no select-all box (selectAll is null), so
// UpdateSelectAllBox and SetTypeChecked skip the box for them; their tick options are named in
// .ticks instead. The clearDetail lambdas blank a page's detail pane by passing empty strings.
const std::vector<ResultPage>& CMainFrame::ResultPageTable()
{
    // Listing a page here is what lets FindResultPage find it by type; a type with no row gets no
    // list, box or page functions.
    static const std::vector<ResultPage> pages = {
        // messages
        {.type = DataTypeSms, .list = L"listSMS", .content = L"listSMSContent", .selectAll = L"checkSelAll-SMS",
         .layout = L"LayoutSMS", .emptyText = L"LayoutSMS_EmptyText", .ticks = {},
         .add = PageCall<&CMainFrame::AddSmsRecords>,
         .refresh = PageCall<&CMainFrame::RefreshSmsList>,
         .detail = PageCall<&CMainFrame::ShowSmsConversation>,
         .clearDetail = nullptr},
        // call history
        {.type = DataTypeCallHistory, .list = L"listCallHistory", .content = nullptr,
         .selectAll = L"checkSelAll-CallHistory", .layout = L"LayoutCallHistory",
         .emptyText = L"LayoutCallHistory_EmptyText", .ticks = {},
         .add = PageCall<&CMainFrame::AddCallHistoryRecords>,
         .refresh = PageCall<&CMainFrame::RefreshCallHistoryList>,
         .detail = nullptr,
         .clearDetail = nullptr},
        // contacts
        {.type = DataTypeAddressBook, .list = L"listAddressBook", .content = nullptr,
         .selectAll = L"checkSelAll-AddressBook", .layout = L"LayoutAddressBook",
         .emptyText = L"LayoutAddressBook_EmptyText", .ticks = {},
         .add = PageCall<&CMainFrame::AddAddressBookRecords>,
         .refresh = PageCall<&CMainFrame::RefreshAddressBookList>,
         .detail = PageCall<&CMainFrame::ShowAddressBookDetail>,
         .clearDetail = [](CMainFrame& frame, void*, int) { frame.SetAddressBookDetail(L"", L"", L"", L""); }},
        // bookmarks
        {.type = DataTypeBookMark, .list = L"listBookMark", .content = nullptr, .selectAll = L"checkSelAll-BookMark",
         .layout = L"LayoutBookMark", .emptyText = L"LayoutBookMark_EmptyText", .ticks = {},
         .add = PageCall<&CMainFrame::AddBookMarkRecords>,
         .refresh = PageCall<&CMainFrame::RefreshBookMarkList>,
         .detail = nullptr,
         .clearDetail = nullptr},
        // reminders
        {.type = DataTypeReminder, .list = L"listReminder", .content = nullptr, .selectAll = L"checkSelAll-Reminder",
         .layout = L"LayoutReminder", .emptyText = L"LayoutReminder_EmptyText", .ticks = {},
         .add = PageCall<&CMainFrame::AddReminderRecords>,
         .refresh = PageCall<&CMainFrame::RefreshReminderList>,
         .detail = PageCall<&CMainFrame::ShowReminderDetail>,
         .clearDetail = [](CMainFrame& frame, void*, int) { frame.SetReminderDetail(L"", L"", L"", L"", L"", L""); }},
        // notes
        {.type = DataTypeMemo, .list = L"listMemo", .content = nullptr, .selectAll = L"checkSelAll-Memo",
         .layout = L"LayoutMemo", .emptyText = L"LayoutMemo_EmptyText", .ticks = {},
         .add = PageCall<&CMainFrame::AddMemoRecords>,
         .refresh = PageCall<&CMainFrame::RefreshMemoList>,
         .detail = PageCall<&CMainFrame::ShowMemoDetail>,
         .clearDetail = [](CMainFrame& frame, void*, int) { frame.SetMemoDetail(L""); }},
        // calendar
        {.type = DataTypeCalendar, .list = L"listCalendar", .content = nullptr, .selectAll = L"checkSelAll-Calendar",
         .layout = L"LayoutCalendar", .emptyText = L"LayoutCalendar_EmptyText", .ticks = {},
         .add = PageCall<&CMainFrame::AddCalendarRecords>,
         .refresh = PageCall<&CMainFrame::RefreshCalendarList>,
         .detail = PageCall<&CMainFrame::ShowCalendarDetail>,
         .clearDetail = [](CMainFrame& frame, void*, int) { frame.SetCalendarDetail(L"", L"", L"", L"", L""); }},
        // WeChat contacts
        {.type = DataTypeWxAddressBook, .list = L"listFriend_WxAddressBook", .content = nullptr, .selectAll = nullptr,
         .layout = L"LayoutWxAddressBook", .emptyText = L"LayoutWxAddressBook_EmptyText",
         .ticks = {L"optItem_SelectAll_WxAddressBook", L"optItem_All_WxAddressBook"},
         .add = PageCall<&CMainFrame::AddWxAddressBookRecords>,
         .refresh = PageCall<&CMainFrame::RefreshWxAddressBookList>,
         .detail = PageCall<&CMainFrame::ShowWxContactDetail>,
         .clearDetail = nullptr},
        // WeChat chats
        {.type = DataTypeWxChat, .list = L"listFriend_WxChat", .content = L"listWXChatContent", .selectAll = nullptr,
         .layout = L"LayoutWxChat", .emptyText = L"LayoutWxChat_EmptyText",
         .ticks = {L"optItem_SelectAll_WxChat", L"optItem_All_WxChat"},
         .add = PageCall<&CMainFrame::AddWxChatRecords>,
         .refresh = PageCall<&CMainFrame::RefreshWxChatList>,
         .detail = PageCall<&CMainFrame::ShowWxConversation>,
         .clearDetail = PageCall<&CMainFrame::ClearWxConversation>},
        // WhatsApp chats
        {.type = DataTypeWaChat, .list = L"listFriend_WaChat", .content = L"listWAChatContent", .selectAll = nullptr,
         .layout = L"LayoutWaChat", .emptyText = L"LayoutWaChat_EmptyText", .ticks = {L"optItem_All_WaChat"},
         .add = PageCall<&CMainFrame::AddWaChatRecords>,
         .refresh = PageCall<&CMainFrame::RefreshWaChatList>,
         .detail = PageCall<&CMainFrame::ShowWaConversation>,
         .clearDetail = PageCall<&CMainFrame::ClearWaConversation>},
    };
    return pages;
}

namespace {

// The attachment types' name parts: list prefix and option suffix.
struct AttachNames {
    // Compared with the type the caller passes; only a match contributes names.
    std::uint32_t type;
    // The start of a list name: the kind and then "Thumb" are appended to it.
    const wchar_t* list;
    // Appended after "optItem_Select" and the kind to form an option name.
    const wchar_t* option;
};
// For example, DataTypeMemoAttach with selector 3 gives the list "listMemoVideoThumb" and the
// option "optItem_SelectVideo_MemoAttach".
constexpr AttachNames kAttachNames[] = {
    {DataTypeSmsAttach, L"listSMS", L"_SMSAttach"},
    {DataTypeMemoAttach, L"listMemo", L"_MemoAttach"},
    {DataTypeWxAttach, L"listWx", L"_WxAttach"},
    {DataTypeWaAttach, L"listWa", L"_WaAttach"},
};
// Selectors 2 to 5 index this array with an offset of 2, so the order here sets each selector's
// meaning: 2 is Photo and 5 is Other.
constexpr const wchar_t* kKinds[] = {L"Photo", L"Video", L"Voice", L"Other"};

// The kinds a selector names: all four for 1, else the one of 2 to 5; none otherwise.
std::vector<const wchar_t*> KindsOf(int kindSelector)
{
    // Selector 1 means every kind, in array order.
    if (kindSelector == 1) return {std::begin(kKinds), std::end(kKinds)};
    // For example, selector 4 gives kKinds[2], which is Voice.
    if (kindSelector >= 2 && kindSelector <= 5) return {kKinds[kindSelector - 2]};
    // A selector of 0, a negative one or one above 5 names no kind, so callers add no names and
    // touch nothing.
    return {};
}

}  // namespace

// Gives the thumbnail lists that SetMediaChecked ticks for a type. A type in neither the switch
// nor kAttachNames gets an empty vector.
std::vector<std::wstring> ThumbListsOf(std::uint32_t type, int kindSelector)
{
    // The plain photo, video and voice types each have exactly one list, whatever the selector is.
    switch (type) {
    case DataTypePhoto: return {L"listPhotoThumb"};
    case DataTypeVideo: return {L"listVideoThumb"};
    case DataTypeVoice: return {L"listVoiceThumb"};
    default: break;
    }
    // Attachment types get one list per kind the selector names, or none if it names no kind.
    std::vector<std::wstring> lists;
    // Each type appears once in kAttachNames, so at most one row matches and adds names.
    for (const AttachNames& names : kAttachNames)
        if (names.type == type)
            for (const wchar_t* kind : KindsOf(kindSelector)) lists.push_back(std::wstring(names.list) + kind + L"Thumb");
    return lists;
}

// Gives the kind options that SetMediaChecked sets when setOption is true. Only the attachment
// types have any. For example, DataTypeWxAttach with selector 1 gives four names, from
// "optItem_SelectPhoto_WxAttach" to "optItem_SelectOther_WxAttach"; photo, video and voice give
// none.
std::vector<std::wstring> KindOptionsOf(std::uint32_t type, int kindSelector)
{
    std::vector<std::wstring> options;
    for (const AttachNames& names : kAttachNames)
        if (names.type == type)
            for (const wchar_t* kind : KindsOf(kindSelector)) options.push_back(L"optItem_Select" + std::wstring(kind) + names.option);
    return options;
}
