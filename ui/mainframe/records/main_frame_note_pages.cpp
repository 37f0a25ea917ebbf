// [SECTION] record pages: notes and reminders.
#include "ui/mainframe/main_frame.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "scan/stores/record_flags.h"
#include "ui/mainframe/records/record_chain.h"
#include "ui/mainframe/records/record_texts.h"

using namespace DuiLib;

std::size_t CMainFrame::NoteTitleUnits() const
{
    // The column grows with the window, at most to the screen's width; its label ends what
    // it cannot show with an ellipsis. Its rows draw with the window's default font.
    const RECT area = CWindowWnd::GetWorkArea();
    const RECT window = GetWindowRect();
    const int widest = ToUnscaled(std::max(area.right - area.left, window.right - window.left));
    const TFontInfo& font = *m_pm.GetFont(-1);
    constexpr int kRun = 8;
    int narrowest = INT_MAX;
    for (const wchar_t c : std::wstring_view(L"il.' ")) {
        narrowest = std::min(narrowest, m_pm.GetTextMeasurer().MeasureText(std::wstring(kRun, c), font).cx / kRun);
    }
    return static_cast<std::size_t>(std::max(widest, 0) / std::max(narrowest, 1) + 1);
}

namespace {

// A deleted note whose text was lost still has its date and folder: its row says so
// instead of standing blank.
bool DeletedWithoutText(const MemoRecord& record)
{
    return FlagSet(record.deleted) && (record.body == nullptr || *record.body == '\0');
}

// The texts of each page's row in the current language.
RecordRowTexts MemoRowTexts(const MemoRecord& record, std::size_t titleUnits)
{
    return {{L"Title", DeletedWithoutText(record) ? NoteWithoutTextLine(record.folder)
                                                  : NoteTitle(record.body, titleUnits)},
            {L"Time", RecordTimeOrUnknown(record.time, kSecondTimeFormat)}};
}

// The texts of the reminders' states, looked up once for a whole list: every lookup reads
// the language file.
struct ReminderStates {
    std::wstring done = ReminderStatusText(true);
    std::wstring open = ReminderStatusText(false);
};

// The record keeps one time, its due date: the row and the pane both show it. The row's
// "Status" shows the state from the start.
RecordRowTexts ReminderRowTexts(const ReminderRecord& record, const ReminderStates& states)
{
    return {{L"Title", RecordText(record.title)},
            {L"Time", RecordTime(record.dueTime, kMinuteTimeFormat)},
            {L"Status", record.completed != 0 ? states.done : states.open}};
}

}  // namespace

void CMainFrame::AddMemoRecords(MemoRecord* first)
{
    const std::size_t titleUnits = NoteTitleUnits();
    AddRecordChain(kMemoPage, first, [&](MemoRecord& record, bool checked, bool visible) {
        return AddRecordRow(kMemoPage, m_memoRowBuilder, &record, FlagSet(record.deleted), visible, checked,
                            MemoRowTexts(record, titleUnits)) != nullptr;
    });
}

void CMainFrame::AddReminderRecords(ReminderRecord* first)
{
    const ReminderStates states;
    AddRecordChain(kReminderPage, first, [&](ReminderRecord& record, bool checked, bool visible) {
        return AddRecordRow(kReminderPage, m_reminderRowBuilder, &record, FlagSet(record.deleted), visible, checked,
                            ReminderRowTexts(record, states)) != nullptr;
    });
}

void CMainFrame::RetextNotePages()
{
    const std::size_t units = NoteTitleUnits();
    RetextRecordRows<MemoRecord>(kMemoPage,
                                 [units](const MemoRecord& record) { return MemoRowTexts(record, units); });
    const ReminderStates states;
    RetextRecordRows<ReminderRecord>(
        kReminderPage, [&states](const ReminderRecord& record) { return ReminderRowTexts(record, states); });
}

void CMainFrame::ShowMemoDetail(MemoRecord* record)
{
    if (record == nullptr) return;
    SetMemoDetail(DeletedWithoutText(*record) ? NoteWithoutTextLine(record->folder) : RecordText(record->body));
}

void CMainFrame::ShowReminderDetail(ReminderRecord* record)
{
    if (record == nullptr) return;
    SetReminderDetail(RecordText(record->title), ReminderStatusText(record->completed != 0),
                      ReminderPriorityText(record->priority), RecordTime(record->dueTime, kMinuteTimeFormat),
                      OnOneLine(RecordText(record->location)), RecordText(record->notes));
}

void CMainFrame::RefreshMemoList()
{
    bool selected = false;
    if (RefreshRecordList(kMemoPage, selected) && !selected) SetMemoDetail({});
}

void CMainFrame::RefreshReminderList()
{
    bool selected = false;
    if (RefreshRecordList(kReminderPage, selected) && !selected) SetReminderDetail({}, {}, {}, {}, {}, {});
}

void CMainFrame::SetMemoDetail(const std::wstring& text) { SetText(L"curMemoContent", text); }

void CMainFrame::SetReminderDetail(const std::wstring& title, const std::wstring& status, const std::wstring& priority,
                                   const std::wstring& dueDate, const std::wstring& location, const std::wstring& notes)
{
    SetText(L"curReminderTitle", title);
    SetText(L"curReminderContent", notes);
    SetText(L"curReminderStatus", status);
    SetText(L"curReminderPriority", priority);
    SetText(L"curReminderDuedate", dueDate);
    SetText(L"curReminderPos", location);
}
