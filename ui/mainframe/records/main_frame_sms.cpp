// [SECTION] messages page: the conversation rows, the conversation pane as chat bubbles, the
// measuring of text bubbles and their re-measuring after a size change.
#include "ui/mainframe/main_frame.h"

#include <algorithm>

#include "foundation/language/language_text.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/list.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/stores/deleted_filter.h"
#include "scan/stores/result_store.h"
#include "ui/lists/record_rows.h"
#include "ui/lists/sms_element.h"
#include "ui/mainframe/records/record_texts.h"

using namespace DuiLib;

namespace {

// Text colour of conversation rows whose record is marked deleted; every other row uses kRowColor.
constexpr DWORD kDeletedColor = 0xFFFF7F27;
constexpr DWORD kRowColor = 0xFF444444;
// Fixed height of a time-line bubble: time lines are never measured, and RefitSmsBubbles leaves
// them at this height.
constexpr int kTimeLineHeight = 20;
// The window's width less the page's fixed parts beside the conversation pane.
constexpr int kPaneMargin = 558;

// A null field becomes an empty string, so a missing address or name falls back to the unknown
// text just as an empty one does.
std::wstring TextOf(const char* utf8) { return utf8 != nullptr ? Utf8ToWide(utf8) : std::wstring(); }

// A conversation row's number and name in the record's colour; unknown stands for either
// when it is empty.
void SetSmsRowTexts(CPaintManagerUI& pm, CControlUI* row, const SmsConversationRecord& conversation,
                    const std::wstring& unknown)
{
    const std::wstring number = TextOf(conversation.address);
    const std::wstring name = TextOf(conversation.contactName);
    // The deleted flag colours both labels, including when they show the unknown text.
    const DWORD color = conversation.deleted != 0 ? kDeletedColor : kRowColor;
    SetRowText(pm, row, L"PhoneNumber", number.empty() ? unknown : number, color);
    SetRowText(pm, row, L"PhoneName", name.empty() ? unknown : name, color);
}

// The width of a text bubble: one line as measured, or the whole pane.
int BubbleWidthFor(int oneLineWidth, int availableWidth)
{
    // A measured one-line width gets 20 added for the bubble's frame. A width of 0 means the text
    // wraps or is empty, and the bubble then takes the available width less 60: for example, 246
    // gives 266, and a pane of 575 gives 515.
    return oneLineWidth > 0 ? oneLineWidth + 20 : availableWidth - 60;
}

}  // namespace

// Turns device pixels back into the unscaled units that the bubble widths and measurements here
// work in.
int CMainFrame::ToUnscaled(int pixels) const { return m_pm.GetDPIObj()->ScaleBack(pixels); }

bool CMainFrame::IsSmsConversationShown(const SmsConversationRecord& conversation) const
{
    // A hidden conversation is never shown; with the deleted-only filter on, it must also pass
    // PassesDeletedOnly.
    return !FlagSet(conversation.hidden) && (!m_deletedOnly || PassesDeletedOnly(conversation));
}

// Walks the chain through next and makes one list row per conversation. Without the select-all box
// or the list, nothing is added, filed or counted.
void CMainFrame::AddSmsRecords(SmsConversationRecord* first)
{
    const std::wstring unknown = LoadLangString(L"Unknown", L"UI");
    CControlUI* selectAllBox = Find(L"checkSelAll-SMS");
    auto* selectAll = selectAllBox != nullptr ? static_cast<COptionUI*>(selectAllBox->GetInterface(L"Option")) : nullptr;
    auto* list = dynamic_cast<CListUI*>(Find(L"listSMS"));
    if (selectAll == nullptr || list == nullptr) return;
    const bool ticked = selectAll->IsSelected();
    CResultStore* store = Records();
    int messages = 0;
    for (SmsConversationRecord* conversation = first; conversation != nullptr; conversation = conversation->next) {
        // Once the builder's markup is valid, the row is built from it; otherwise the item file is
        // loaded.
        CControlUI* row = m_smsRowBuilder.GetMarkup()->IsValid()
                              ? m_smsRowBuilder.Create(nullptr, &m_pm)
                              : m_smsRowBuilder.Create(L"list_item_sms_phonenumber.xml", nullptr, nullptr, &m_pm);
        // A conversation whose row cannot be built or added is skipped: it gets no store key and
        // its messages are not counted.
        if (row == nullptr) continue;
        if (!list->Add(row)) {
            // The list did not take the row, so it is freed here.
            delete row;
            continue;
        }
        // The row's position is the record's key in the store, so a later chain of the same
        // type is filed after this one instead of over it.
        const int index = list->GetCount() - 1;
        // Visibility follows the current hidden flag and filter, so rows added while the
        // deleted-only filter is on already match it.
        row->SetVisible(IsSmsConversationShown(*conversation));
        // The row keeps the record's address, which RetextSmsPage and RefreshSmsList read back, so
        // the record must outlive the row.
        row->SetTag(reinterpret_cast<UINT_PTR>(conversation));
        SetSmsRowTexts(m_pm, row, *conversation, unknown);
        CControlUI* checkBox = m_pm.FindSubControlByName(row, L"check");
        if (auto* check = checkBox != nullptr ? static_cast<COptionUI*>(checkBox->GetInterface(L"Option")) : nullptr) {
            check->Selected(ticked, false);
        }
        // The record's checked flag copies the select-all state, so the store and the check box
        // start out equal.
        conversation->checked = ticked ? 1 : 0;
        if (store != nullptr) store->AddRecord(DataTypeSms, index, conversation);
        messages += conversation->messageCount;
    }
    // Messages are counted, not conversations: chains of 2, 0, 5 and 1 messages add 8.
    AddToTypeCount(DataTypeSms, messages);
}

// Re-applies language strings: the unknown text of every tagged row, and the text of undated time
// lines in the open conversation.
void CMainFrame::RetextSmsPage()
{
    auto* list = dynamic_cast<CListUI*>(Find(L"listSMS"));
    const std::wstring unknown = LoadLangString(L"Unknown", L"UI");
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        CControlUI* row = list->GetItemAt(i);
        if (row != nullptr && row->GetTag() != 0)
            SetSmsRowTexts(m_pm, row, *reinterpret_cast<const SmsConversationRecord*>(row->GetTag()), unknown);
    }
    // The shown conversation's time lines of messages whose date could not be read.
    auto* pane = dynamic_cast<CListUI*>(Find(L"listSMSContent"));
    const std::wstring timeUnknown = LoadLangString(L"TimeUnknown", L"UI");
    for (int i = 0; pane != nullptr && i < pane->GetCount(); ++i) {
        auto* bubble = dynamic_cast<CListSMSElementUI*>(pane->GetItemAt(i));
        if (bubble == nullptr || bubble->bubbleType != CListSMSElementUI::kTimeLine || bubble->GetTag() == 0) continue;
        // Only a time of 0 or less counts as unread; dated time lines keep their formatted time.
        if (reinterpret_cast<const SmsMessageRecord*>(bubble->GetTag())->time > 0) continue;
        bubble->SetText(timeUnknown);
        bubble->SetToolTip(timeUnknown);
    }
}

// Rebuilds the pane with a time line and then a body bubble for each message, in chain order. A
// null conversation leaves the pane as it was; one without messages leaves it empty.
void CMainFrame::ShowSmsConversation(SmsConversationRecord* conversation)
{
    if (conversation == nullptr) return;
    auto* pane = dynamic_cast<CListUI*>(Find(L"listSMSContent"));
    if (pane == nullptr) return;
    pane->RemoveAll();
    for (SmsMessageRecord* message = conversation->firstMessage; message != nullptr; message = message->next) {
        // Hidden messages still get bubbles, just invisible ones, so RefreshSmsList can toggle
        // them without rebuilding the pane.
        const bool shown = IsRecordVisible(message->deleted, message->hidden);
        const bool deleted = message->deleted != 0;
        AddSmsBubble(deleted, CListSMSElementUI::kTimeLine, RecordTimeOrUnknown(message->time, kSecondTimeFormat),
                     message, shown, false);
        const int side = message->outgoing != 0 ? CListSMSElementUI::kOwnSide : CListSMSElementUI::kOtherSide;
        AddSmsBubble(deleted, side, TextOf(message->body), message, shown, false);
    }
}

// Returns false when the pane is missing or refuses the bubble; the unique_ptr then frees it, and
// ownership passes to the pane only after Add succeeds.
bool CMainFrame::AddSmsBubble(bool deleted, int bubbleType, const std::wstring& text, SmsMessageRecord* tag,
                              bool visible, bool emptyFirst)
{
    auto* pane = dynamic_cast<CListUI*>(Find(L"listSMSContent"));
    if (pane == nullptr) return false;
    if (emptyFirst) pane->RemoveAll();
    auto bubble = std::make_unique<CListSMSElementUI>(&m_pm);
    if (bubbleType == CListSMSElementUI::kTimeLine) {
        bubble->SetFixedHeight(kTimeLineHeight);
    } else {
        // Here the bubble is measured against the pane's current width, while RefitSmsBubbles
        // derives the width from the window instead.
        const int available = ToUnscaled(pane->GetPos().right - pane->GetPos().left);
        int oneLine = 0;
        bubble->SetFixedHeight(CalcSmsBubbleHeight(available, text, oneLine));
        bubble->SetBubbleWidth(BubbleWidthFor(oneLine, available), true);
    }
    bubble->SetVisible(visible);
    bubble->bubbleType = bubbleType;
    bubble->messageKind = 0;
    bubble->SetText(text);
    bubble->SetToolTip(text);
    bubble->SetTag(reinterpret_cast<UINT_PTR>(tag));
    bubble->textColor = deleted ? kDeletedBubbleTextColor : kBubbleTextColor;
    if (!pane->Add(bubble.get())) return false;
    bubble.release();
    return true;
}

// Estimates the height from the one-line width and the line feeds, then takes the larger of that
// and the wrapped text height. oneLineWidth stays 0 unless the text fits on one line.
int CMainFrame::CalcSmsBubbleHeight(int availableWidth, const std::wstring& text, int& oneLineWidth)
{
    oneLineWidth = 0;
    const TFontInfo* font = m_pm.GetFont(0);
    // Without font 0, the plain one-line height is returned and nothing is measured.
    if (font == nullptr) return 36;
    // One line: a line feed is measured as a character of it.
    std::wstring line = text;
    std::replace(line.begin(), line.end(), L'\n', L' ');
    const int width = m_pm.GetTextMeasurer().MeasureText(line, *font).cx;
    // A pane narrower than the bubble's frame still measures (one unit inside).
    const int inner = std::max(availableWidth - 75, 1);
    const float ratio = static_cast<float>(width) / static_cast<float>(inner);
    int height = 0;
    if (ratio > 1.0f) {
        const int whole = static_cast<int>(ratio);
        // Counts wrapped lines, rounded up, plus short pieces: 200 characters of 6 units make 1200
        // on 500, a ratio of 2.4, so 2 + 1 = 3 lines and 3 * 16 + 20 = 68.
        const int lines = CountShortLines(text, inner) + whole + (ratio - static_cast<float>(whole) > 0.0f ? 1 : 0);
        height = lines * 16 + 20;
    } else {
        oneLineWidth = width;
        const int shortLines = CountShortLines(text, inner);
        // A text that fits is 36 high plus 16 per short piece: "a\nb" has one short piece and
        // gives 52.
        height = shortLines <= 0 ? 36 : shortLines * 16 + 36;
    }
    // The text as the bubble wraps it in its font may need more.
    return std::max(height, BubbleTextHeight(text, BubbleWidthFor(oneLineWidth, availableWidth)) +
                                CListSMSElementUI::kPlainTextFrame);
}

// The measurer works in scaled pixels, so the width is scaled before measuring and the height is
// scaled back with rounding up. For example, at scale 150 a height of 30 gives (32 * 100 + 149) /
// 150 = 22.
int CMainFrame::BubbleTextHeight(const std::wstring& text, int bubbleWidth) const
{
    // The bubbles draw with font 0, into a rectangle whose sides are scaled one by one: its
    // width may be a pixel less than the scaled difference, its height two.
    const CDPI& dpi = *m_pm.GetDPIObj();
    // A scale below 1 is raised to 1, so the division below is never by zero.
    const int scale = std::max(dpi.GetScale(), 1);
    const int width = dpi.Scale(bubbleWidth) - dpi.Scale(CListSMSElementUI::kTextInset) - 1;
    const SIZE size = m_pm.GetTextMeasurer().MeasureWrappedText(text, *m_pm.GetFont(0), width, scale);
    return ((size.cy + 2) * 100 + scale - 1) / scale;
}

// Counts pieces ending in a line feed that are shorter than innerWidth / 15 + 10 characters. An
// inner width of 347 gives a limit of 33, so 32 characters count and 33 do not; the piece after
// the last line feed is never counted.
int CMainFrame::CountShortLines(const std::wstring& text, int innerWidth)
{
    const std::size_t limit = static_cast<std::size_t>(std::max(innerWidth / 15 + 10, 0));
    int count = 0;
    std::size_t start = 0;
    for (std::size_t feed = text.find(L'\n'); feed != std::wstring::npos; feed = text.find(L'\n', start)) {
        if (feed - start < limit) ++count;
        start = feed + 1;
    }
    return count;
}

// Re-measures body bubbles for the window's width less kPaneMargin, so 980 gives 422; time lines
// keep their fixed height.
void CMainFrame::RefitSmsBubbles()
{
    auto* pane = dynamic_cast<CListUI*>(Find(L"listSMSContent"));
    if (pane == nullptr) return;
    const RECT window = GetWindowRect();
    const int available = ToUnscaled(window.right - window.left) - kPaneMargin;
    for (int i = 0; i < pane->GetCount(); ++i) {
        auto* bubble = dynamic_cast<CListSMSElementUI*>(pane->GetItemAt(i));
        if (bubble == nullptr || bubble->bubbleType == CListSMSElementUI::kTimeLine) continue;
        int oneLine = 0;
        const int height = CalcSmsBubbleHeight(available, bubble->GetText(), oneLine);
        if (height != bubble->GetFixedHeight()) bubble->SetFixedHeight(height);
        // the width follows the window also when the text keeps its lines
        bubble->SetBubbleWidth(BubbleWidthFor(oneLine, available), true);
    }
}

// Does nothing unless SMS results were received and the list exists. Rows and bubbles are shown or
// hidden again from their records' flags, and the empty text replaces the list when no row is
// left.
void CMainFrame::RefreshSmsList()
{
    auto* list = dynamic_cast<CListUI*>(Find(L"listSMS"));
    if ((m_resultsMask & DataTypeSms) == 0 || list == nullptr) return;
    int shown = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        CControlUI* row = list->GetItemAt(i);
        // Rows without a tagged record are skipped and not counted as shown.
        auto* conversation = reinterpret_cast<SmsConversationRecord*>(row->GetTag());
        if (conversation == nullptr) continue;
        const bool visible = IsSmsConversationShown(*conversation);
        row->SetVisible(visible);
        if (visible) ++shown;
    }
    auto* pane = dynamic_cast<CListUI*>(Find(L"listSMSContent"));
    if (pane == nullptr) return;
    // The pane shows a conversation the list shows, or nothing.
    if (!IsSelectionShown(*list)) {
        list->SelectItem(-1);
        pane->RemoveAll();
    } else {
        for (int i = 0; i < pane->GetCount(); ++i) {
            CControlUI* bubble = pane->GetItemAt(i);
            auto* message = reinterpret_cast<SmsMessageRecord*>(bubble->GetTag());
            // Time lines carry their message's tag, so they follow its visibility.
            if (message != nullptr) bubble->SetVisible(IsRecordVisible(message->deleted, message->hidden));
        }
    }
    SetVisible(L"LayoutSMS", shown > 0);
    SetVisible(L"LayoutSMS_EmptyText", shown == 0);
}

// The base handler runs first. Bubbles are refitted only when the window is not minimized and is
// ready, while the chat page tip is hidden on every size message.
LRESULT CMainFrame::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    const LRESULT result = MyBaseWindow::OnSize(uMsg, wParam, lParam, bHandled);
    if (wParam != SIZE_MINIMIZED && m_windowReady) {
        RefitSmsBubbles();
        RefitChatBubbles();
    }
    HideChatPageTip();
    return result;
}
