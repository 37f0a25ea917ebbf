// [SECTION] record pages: contacts, bookmarks, calendar and call history.
#include "ui/mainframe/main_frame.h"

#include <cstring>

#include "foundation/language/language_text.h"
#include "foundation/text/code_page.h"
#include "foundation/text/encoding.h"
#include "scan/stores/record_flags.h"
#include "ui/mainframe/records/record_chain.h"
#include "ui/mainframe/records/record_texts.h"

using namespace DuiLib;

namespace {

// The fallback SetAvatarImage gets for the contact detail's head image.
constexpr wchar_t kDefaultHeadImage[] = L"../default/icon/head64.png";

// The contact's picture path, a text of the ANSI code page.
std::wstring AnsiPath(const char* path)
{
    // A null path gives an empty path rather than a conversion.
    if (path == nullptr) return {};
    // The length comes from strlen, so the path must end with a zero byte.
    return MultiByteToCString(path, static_cast<std::ptrdiff_t>(std::strlen(path)), CP_ACP);
}

// The texts of each page's row in the current language.
RecordRowTexts AddressBookRowTexts(const AddressBookRecord& record)
{
    // A contact without a name shows the unknown text of the current language.
    return {{L"Name", RecordNameOrUnknown(record.name)}};
}

RecordRowTexts BookMarkRowTexts(const BookMarkRecord& record)
{
    return {{L"Title", RecordText(record.title)}, {L"URL", RecordText(record.url)}};
}

RecordRowTexts CalendarRowTexts(const CalendarRecord& record)
{
    return {{L"Title", RecordText(record.title)}, {L"Time", RecordTime(record.startTime, kMinuteTimeFormat)}};
}

// The caller loads texts once and passes them to every row, so a pass over the chain does not
// reload the language texts per call.
RecordRowTexts CallHistoryRowTexts(const CallHistoryRecord& record, const CallRowTexts& texts)
{
    std::wstring name = RecordText(record.name);
    // A call with no recorded name shows the loaded unknown text.
    if (name.empty()) name = texts.unknown;
    return {{L"Name", name},
            {L"phoneNumber", RecordText(record.number)},
            {L"Date", RecordTimeOrUnknown(record.time, kSecondTimeFormat)},
            {L"Type", record.outgoing != 0 ? texts.outgoing : texts.incoming},
            {L"TalkTime", CallDurationText(record.duration, texts)}};
}

}  // namespace

void CMainFrame::AddAddressBookRecords(AddressBookRecord* first)
{
    // The lambda gets each record with its checked and visible state and reports whether
    // AddRecordRow made a row; the deleted flag decides how the row is marked.
    AddRecordChain(kAddressBookPage, first, [this](AddressBookRecord& record, bool checked, bool visible) {
        return AddRecordRow(kAddressBookPage, m_addressBookRowBuilder, &record, FlagSet(record.deleted), visible,
                            checked, AddressBookRowTexts(record)) != nullptr;
    });
}

void CMainFrame::AddBookMarkRecords(BookMarkRecord* first)
{
    AddRecordChain(kBookMarkPage, first, [this](BookMarkRecord& record, bool checked, bool visible) {
        return AddRecordRow(kBookMarkPage, m_bookMarkRowBuilder, &record, FlagSet(record.deleted), visible, checked,
                            BookMarkRowTexts(record)) != nullptr;
    });
}

void CMainFrame::AddCalendarRecords(CalendarRecord* first)
{
    AddRecordChain(kCalendarPage, first, [this](CalendarRecord& record, bool checked, bool visible) {
        return AddRecordRow(kCalendarPage, m_calendarRowBuilder, &record, FlagSet(record.deleted), visible, checked,
                            CalendarRowTexts(record)) != nullptr;
    });
}

void CMainFrame::AddCallHistoryRecords(CallHistoryRecord* first)
{
    // The call texts are loaded once before the chain, so every row of this pass uses the same
    // language.
    const CallRowTexts texts = CallRowTexts::Load();
    AddRecordChain(kCallHistoryPage, first, [this, &texts](CallHistoryRecord& record, bool checked, bool visible) {
        return AddRecordRow(kCallHistoryPage, m_callHistoryRowBuilder, &record, FlagSet(record.deleted), visible,
                            checked, CallHistoryRowTexts(record, texts)) != nullptr;
    });
}

// Rewrites every row of the four pages in the current language. The call texts are reloaded here,
// so a language switched since the rows were added takes effect.
void CMainFrame::RetextContactPages()
{
    RetextRecordRows<AddressBookRecord>(kAddressBookPage, AddressBookRowTexts);
    RetextRecordRows<BookMarkRecord>(kBookMarkPage, BookMarkRowTexts);
    RetextRecordRows<CalendarRecord>(kCalendarPage, CalendarRowTexts);
    const CallRowTexts texts = CallRowTexts::Load();
    RetextRecordRows<CallHistoryRecord>(
        kCallHistoryPage, [&texts](const CallHistoryRecord& record) { return CallHistoryRowTexts(record, texts); });
}

void CMainFrame::RefreshAddressBookList()
{
    bool selected = false;
    // When RefreshRecordList returns true and leaves no row selected, the detail panel is emptied
    // so it does not keep showing a contact.
    if (RefreshRecordList(kAddressBookPage, selected) && !selected) SetAddressBookDetail({}, {}, {}, {});
}

void CMainFrame::RefreshBookMarkList()
{
    bool selected = false;
    // Bookmarks have no detail panel, so the selection result is not used.
    RefreshRecordList(kBookMarkPage, selected);
}

void CMainFrame::RefreshCalendarList()
{
    bool selected = false;
    // Calendar is cleared the same way as contacts, with five empty fields.
    if (RefreshRecordList(kCalendarPage, selected) && !selected) SetCalendarDetail({}, {}, {}, {}, {});
}

void CMainFrame::RefreshCallHistoryList()
{
    bool selected = false;
    RefreshRecordList(kCallHistoryPage, selected);
}

void CMainFrame::ShowAddressBookDetail(AddressBookRecord* record)
{
    // A null record leaves the panel as it is.
    if (record == nullptr) return;
    // The head image path is read in the ANSI code page, and a contact without a name shows the
    // unknown text, as on its row.
    SetAddressBookDetail(AnsiPath(record->headUrl), RecordNameOrUnknown(record->name), RecordText(record->phone),
                         RecordText(record->email));
}

void CMainFrame::ShowCalendarDetail(CalendarRecord* record)
{
    if (record == nullptr) return;
    // Start and end are formatted to the minute, the same format the calendar rows use.
    SetCalendarDetail(RecordText(record->title), RecordTime(record->startTime, kMinuteTimeFormat),
                      RecordTime(record->endTime, kMinuteTimeFormat), RecordText(record->notes),
                      RecordText(record->location));
}

void CMainFrame::SetAddressBookDetail(const std::wstring& headImagePath, const std::wstring& name,
                                      const std::wstring& phone, const std::wstring& email)
{
    SetAvatarImage(L"curHeadAddressBook", headImagePath, kDefaultHeadImage, 0, 0);
    SetText(L"curNameAddressBook", name);
    SetText(L"curPhoneAddressBook", phone);
    SetText(L"curEmailAddressBook", email);
}

void CMainFrame::SetCalendarDetail(const std::wstring& title, const std::wstring& startTime,
                                   const std::wstring& endTime, const std::wstring& notes, const std::wstring& location)
{
    SetText(L"curCalendarTitle", title);
    SetText(L"curCalendarContent", notes);
    SetText(L"curCalendarStartTime", startTime);
    SetText(L"curCalendarEndTime", endTime);
    SetText(L"curCalendarPos", location);
}
