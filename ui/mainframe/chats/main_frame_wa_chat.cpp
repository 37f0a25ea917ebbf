// [SECTION] chat pages: the WhatsApp chat page (the chat list, a chat's conversation a page
// at a time, its refresh and re-texting).
#include <string>

#include "foundation/language/language_text.h"
#include "foundation/text/code_page.h"
#include "foundation/text/encoding.h"
#include "foundation/text/format_arguments.h"
#include "foundation/text/time_version.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/core/wait_cursor.h"
#include "backup/files/backup_records.h"
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/stores/deleted_filter.h"
#include "ui/lists/thumb_element.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/chats/chat_paging.h"
#include "ui/mainframe/main_frame.h"

using namespace DuiLib;

namespace {

constexpr DWORD kDeletedColor = 0xFFFF7F27;
constexpr DWORD kRowColor = 0xFF444444;
constexpr ChatPagingButtons kWaButtons{L"btnGoFirstPage_WaChat", L"btnGoPrevPage_WaChat", L"btnGoNextPage_WaChat",
                                       L"btnGoLastPage_WaChat"};

std::wstring Text(const char* utf8) { return utf8 != nullptr ? Utf8ToCString(utf8, -1) : std::wstring(); }

std::wstring LocalTime(std::int64_t time, const char* format)
{
    if (time <= 0) return {};
    char buffer[kLocalTimeBufferSize] = {};
    FormatLocalTime(time, format, buffer);
    return MultiByteToCString(buffer, -1, CP_ACP);
}

// The preview of a chat's last message in the chat list.
std::wstring WaPreview(const WaMessageRecord& message)
{
    const wchar_t* key = nullptr;
    switch (message.kind) {
    case 0: return Text(message.text);
    case 1: key = L"WxTypePic"; break;
    case 2: key = L"WxTypeVideo"; break;
    case 3: key = L"WxTypeAudio"; break;
    case 8: key = L"WxTypeFile"; break;
    default: return {};
    }
    return FormatWithArguments(L"[%s]", {LoadLangString(key, L"UI")});
}

// The chat's name, else its id; empty when it has neither.
std::wstring WaChatName(const WaChatRecord& chat)
{
    std::wstring name = Text(chat.name);
    return name.empty() ? Text(chat.chatId) : name;
}

// A row's name: a chat without one is "Unknown" with its number among the nameless chats of
// the list (nameless counts them).
std::wstring WaRowName(const WaChatRecord& chat, const std::wstring& unknown, int& nameless)
{
    const std::wstring name = WaChatName(chat);
    return name.empty() ? FormatWithArguments(L"%s%d", {unknown, ++nameless}) : name;
}

// A row's second line (the last message) and its message count, in the current language.
void SetWaRowTexts(CListThumbElementUI& row, const WaChatRecord& chat)
{
    row.subText = chat.lastMessage != nullptr ? WaPreview(*chat.lastMessage) : std::wstring();
    row.rightSubText = ChatMessageCountText(chat.messageCount);
}

}  // namespace

void CMainFrame::AddWaChatRecords(WaChatRecord* first)
{
    const std::wstring unknown = LoadLangString(L"Unknown", L"UI");
    auto tree = m_typeTreeItems.find(DataTypeWaChat);
    if (tree == m_typeTreeItems.end() || tree->second == nullptr) return;
    auto* list = dynamic_cast<CListUI*>(Find(L"listFriend_WaChat"));
    if (list == nullptr) return;
    const bool ticked = tree->second->ticked;
    for (WaChatRecord* chat = first; chat != nullptr; chat = chat->next) {
        if (chat->messageCount == 0) continue;
        m_waListedTotal += chat->messageCount;
        auto* row = new CListThumbElementUI(&m_pm);
        row->rowStyle = CListThumbElementUI::kWaChat;
        row->SetFixedHeight(50);
        row->SetFixedWidth(40);
        row->SetVisible(!m_deletedOnly || PassesDeletedOnly(*chat));
        row->SetText(WaRowName(*chat, unknown, m_waNamelessChats));
        if (const WaMessageRecord* last = chat->lastMessage) row->rightText = LocalTime(last->time, "%Y-%m-%d");
        SetWaRowTexts(*row, *chat);
        row->textColor = chat->deleted != 0 ? kDeletedColor : kRowColor;
        row->SetTag(reinterpret_cast<UINT_PTR>(chat));
        if (!list->Add(row)) {
            delete row;
            continue;
        }
        // The list holds the row now: the tick goes to the list's record of ticked rows.
        row->SetCheck(ticked);
        chat->checked = ticked ? 1 : 0;
        if (m_resultStore) m_resultStore->AddRecord(DataTypeWaChat, m_waChatRows, chat);
        ++m_waChatRows;
    }
    UpdateTypeCount(DataTypeWaChat, m_waListedTotal);
}

bool CMainFrame::IsWaMessageVisible(const WaMessageRecord& message) const
{
    return message.hidden == 0 && (!m_deletedOnly || message.deleted != 0);
}

void CMainFrame::ShowWaConversation(WaChatRecord* chat)
{
    if (chat == nullptr) return;
    m_waChat = chat;
    m_waChatPage = 1;
    m_waChatPageCount = CountChatPages(chat->firstMessage, chat->messageCount,
                                       [this](const WaMessageRecord& m) { return IsWaMessageVisible(m); });
    SetChatHead(L"imgCurrentHead_WaChat");
    ShowWaChatPage(true);
}

void CMainFrame::ShowWaChatHeader()
{
    const std::wstring name = WaChatName(*m_waChat);
    SetText(L"txtcurrentName_WaChat", name.empty() ? LoadLangString(L"Unknown", L"UI") : name);
    SetText(L"txtTotal_WaChat",
            FormatWithArguments(LoadLangString(L"CurWxChatTotal", L"UI"), {m_waChat->messageCount}));
    SetText(L"txtPageNum_WaChat",
            FormatWithArguments(LoadLangString(L"PageText", L"UI"), {m_waChatPage, m_waChatPageCount}));
}

void CMainFrame::ShowWaChatPage(bool reset)
{
    CWaitCursor wait;
    auto* list = dynamic_cast<CListUI*>(Find(L"listWAChatContent"));
    if (m_waChat == nullptr || list == nullptr) return;
    list->SetScrollPos({0, 0});
    ShowWaChatHeader();
    if (reset) {
        SetText(L"editSearch_Page_WaChat", L"");
        HideChatPageTip();
    }
    const WhatsAppDbRecord* database = WhatsAppDatabase();
    if (database == nullptr) {
        // The chat shown before would stay under the new header otherwise.
        list->RemoveAll();
        return;
    }
    const std::string folder(database->folder.View());
    ForEachMessageOfPage(
        m_waChat->firstMessage, m_waChat->messageCount, m_waChatPage,
        [this](const WaMessageRecord& m) { return IsWaMessageVisible(m); },
        [&](const WaMessageRecord& m, bool visible, bool firstRow) {
            LayOutWaMessage(const_cast<WaMessageRecord&>(m), folder, visible, firstRow);
        });
}

void CMainFrame::GoToWaChatPage(const std::wstring& command)
{
    const ChatPageMove move = DecideChatPage(command, kWaButtons, m_waChatPage, m_waChatPageCount);
    if (move.wrongBox) {
        CControlUI* box = Find(L"editSearch_Page_WaChat");
        if (box != nullptr) box->SetText(L"");
        ShowChatPageTip(box, m_waChatPageCount);
    } else if (move.hideTip) {
        HideChatPageTip();
    }
    if (move.target == 0) return;
    m_waChatPage = move.target;
    ShowWaChatPage(move.reset);
}

void CMainFrame::RefreshWaChatList(bool reshow)
{
    if ((m_resultsMask & DataTypeWaChat) == 0) return;
    auto* list = dynamic_cast<CListUI*>(Find(L"listFriend_WaChat"));
    if (list == nullptr) return;
    int visible = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        CControlUI* row = list->GetItemAt(i);
        const auto* chat = row != nullptr ? reinterpret_cast<const WaChatRecord*>(row->GetTag()) : nullptr;
        if (chat == nullptr) continue;
        const bool shown = chat->hidden == 0 && (!m_deletedOnly || PassesDeletedOnly(*chat));
        row->SetVisible(shown);
        visible += shown ? 1 : 0;
    }
    if (Find(L"listWAChatContent") == nullptr) return;
    // The pane shows a chat the list shows, or nothing.
    if (!IsSelectionShown(*list)) {
        list->SelectItem(-1);
        ClearWaConversation();
    } else if (reshow) {
        ShowItemDetail(DataTypeWaChat, L"listFriend_WaChat");
    }
    // Also when the selected chat is shown again: the empty text must not stay over rows.
    SetVisible(L"LayoutWaChat", visible > 0);
    SetVisible(L"LayoutWaChat_EmptyText", visible == 0);
}

void CMainFrame::ClearWaConversation()
{
    m_waChatPage = 0;
    m_waChatPageCount = 0;
    // The side goes back to how it was before a chat was opened: no total or page of a
    // chat that is not shown.
    SetText(L"txtPageNum_WaChat", L"");
    SetText(L"txtTotal_WaChat", L"");
    SetText(L"txtcurrentName_WaChat", L"");
    SetChatHead(L"imgCurrentHead_WaChat");
    SetText(L"editSearch_Page_WaChat", L"");
    HideChatPageTip();
    if (auto* list = dynamic_cast<CListUI*>(Find(L"listWAChatContent"))) list->RemoveAll();
}

void CMainFrame::RetextWaChatPage()
{
    const std::wstring unknown = LoadLangString(L"Unknown", L"UI");
    int nameless = 0;
    auto* list = dynamic_cast<CListUI*>(Find(L"listFriend_WaChat"));
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        auto* row = dynamic_cast<CListThumbElementUI*>(list->GetItemAt(i));
        const auto* chat = row != nullptr ? reinterpret_cast<const WaChatRecord*>(row->GetTag()) : nullptr;
        if (chat == nullptr) continue;
        row->SetText(WaRowName(*chat, unknown, nameless));
        SetWaRowTexts(*row, *chat);
    }
    // The page shown is laid out again: its bubbles hold texts of the language.
    if (m_waChat != nullptr && m_waChatPage > 0) ShowWaChatPage(false);
}
