// The tables of the seven simple record types: one file per type in the target folder, one
// row per ticked, visible record (per message for text messages).
#include "scan/stores/result_store.h"

#include <array>

#include "export/tables/simple_table_export.h"
#include "foundation/language/language_text.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "foundation/text/format_arguments.h"
#include "scan/stores/deleted_filter.h"
#include "scan/stores/record_flags.h"

namespace {

// The minute form is used for calendar, note and reminder times, and the second form for calls and
// messages.
constexpr const char* kMinuteFormat = "%Y/%m/%d %H:%M";
constexpr const char* kSecondFormat = "%Y/%m/%d %H:%M:%S";

// The yes and no texts come from the run, so they are loaded once per export, not once per row.
std::string_view YesNo(const ExportRun& run, bool deleted) { return deleted ? run.yes : run.no; }

// A call's duration: whole minutes and seconds when there is at least a minute, else the
// seconds alone (negative ones too).
class DurationText {
 public:
  // Both language strings are loaded once, when the formatter is built, and then reused for every
  // call.
  DurationText() : minutes_(LoadLangString(L"CallDurationM", L"UI")), seconds_(LoadLangString(L"CallDurationS", L"UI")) {}

  std::string operator()(std::int64_t duration) const {
    // Division truncates toward zero: 3725 gives 62 and 5, and -5 gives 0 and -5, so a negative
    // duration takes the seconds form, as in "-5 s".
    const auto minutes = static_cast<int>(duration / 60);
    const auto seconds = static_cast<int>(duration % 60);
    // Exactly 60 already has one whole minute, so it gives "1 min 0 s" and not "60 s".
    return WideToUtf8(minutes > 0 ? FormatWithArguments(minutes_, {minutes, seconds})
                                  : FormatWithArguments(seconds_, {seconds}));
  }

 private:
  std::wstring minutes_;
  std::wstring seconds_;
};

}  // namespace

int CResultStore::ExportAddressBook(HWND progressWindow, const ExportFolder& folder,
                                    const std::atomic<std::int32_t>* cancel) {
  // Title keys are language keys, in the same order as the cells that each row adds.
  static constexpr std::array<const wchar_t*, 5> kTitles = {L"LISTHEADER_DELETE", L"LISTHEADER_NAME",
                                                            L"LISTHEADER_PHONE", L"LISTHEADER_EMAIL",
                                                            L"LISTHEADER_HEADURL"};
  return RunSimpleExport(*this, mainWindow_, addressBookMap, progressWindow, folder, cancel, DataTypeAddressBook,
                         kTitles, L"[AddressBook]", [](ExportRun& run, SimpleTable& table, const AddressBookRecord& r) {
                           const bool deleted = r.deleted != 0;
                           // Records that fail the filter add no row. In the tests only ticked,
                           // visible records pass, and with the deleted-only setting, deleted ones
                           // alone.
                           if (!run.Passes(FlagSet(r.checked), FlagSet(r.hidden), deleted)) return;
                           const std::array<std::string_view, 5> cells = {YesNo(run, deleted), RecordText(r.name),
                                                                          RecordText(r.phone), RecordText(r.email),
                                                                          RecordText(r.headUrl)};
                           // The row takes its deleted flag with it. The log's T and D counts in
                           // the tests follow the rows and the deleted rows.
                           table.NextRow(deleted).AddRow(cells);
                         });
}

int CResultStore::ExportBookMark(HWND progressWindow, const ExportFolder& folder,
                                 const std::atomic<std::int32_t>* cancel) {
  static constexpr std::array<const wchar_t*, 3> kTitles = {L"LISTHEADER_DELETE", L"LISTHEADER_TITLE",
                                                            L"LISTHEADER_URL"};
  return RunSimpleExport(*this, mainWindow_, bookMarkMap, progressWindow, folder, cancel, DataTypeBookMark, kTitles,
                         L"[BookMark]", [](ExportRun& run, SimpleTable& table, const BookMarkRecord& r) {
                           const bool deleted = r.deleted != 0;
                           if (!run.Passes(FlagSet(r.checked), FlagSet(r.hidden), deleted)) return;
                           const std::array<std::string_view, 3> cells = {YesNo(run, deleted), RecordText(r.title),
                                                                          RecordText(r.url)};
                           table.NextRow(deleted).AddRow(cells);
                         });
}

int CResultStore::ExportCalendar(HWND progressWindow, const ExportFolder& folder,
                                 const std::atomic<std::int32_t>* cancel) {
  static constexpr std::array<const wchar_t*, 6> kTitles = {L"LISTHEADER_DELETE",   L"LISTHEADER_TITLE",
                                                            L"LISTHEADER_STARTTIME", L"LISTHEADER_ENDTIME",
                                                            L"LISTHEADER_LOCATION", L"LISTHEADER_BODY"};
  return RunSimpleExport(*this, mainWindow_, calendarMap, progressWindow, folder, cancel, DataTypeCalendar, kTitles,
                         L"[Calendar]", [](ExportRun& run, SimpleTable& table, const CalendarRecord& r) {
                           const bool deleted = r.deleted != 0;
                           if (!run.Passes(FlagSet(r.checked), FlagSet(r.hidden), deleted)) return;
                           // Times of 0 or below come out as an empty cell, as the tests require,
                           // never as a date in 1970.
                           const std::string start = LocalTimeCell(r.startTime, kMinuteFormat);
                           const std::string end = LocalTimeCell(r.endTime, kMinuteFormat);
                           const std::array<std::string_view, 6> cells = {YesNo(run, deleted), RecordText(r.title),
                                                                          start,
                                                                          end,
                                                                          RecordText(r.location),
                                                                          RecordText(r.notes)};
                           table.NextRow(deleted).AddRow(cells);
                         });
}

int CResultStore::ExportCallHistory(HWND progressWindow, const ExportFolder& folder,
                                    const std::atomic<std::int32_t>* cancel) {
  static constexpr std::array<const wchar_t*, 6> kTitles = {L"LISTHEADER_DELETE", L"LISTHEADER_TYPE",
                                                            L"LISTHEADER_NAME",   L"LISTHEADER_PHONE",
                                                            L"LISTHEADER_DATETIME", L"LISTHEADER_DURATION"};
  // These texts are looked up once before the walk, and the lambda captures them by reference,
  // which is why it uses [&] and not [].
  const std::string callOut = LangTextUtf8(L"CallOut");
  const std::string callIn = LangTextUtf8(L"CallIn");
  const DurationText duration;
  return RunSimpleExport(*this, mainWindow_, callHistoryMap, progressWindow, folder, cancel, DataTypeCallHistory,
                         kTitles, L"[CallHistory]", [&](ExportRun& run, SimpleTable& table, const CallHistoryRecord& r) {
                           const bool deleted = r.deleted != 0;
                           if (!run.Passes(FlagSet(r.checked), FlagSet(r.hidden), deleted)) return;
                           const std::string time = LocalTimeCell(r.time, kSecondFormat);
                           // One DurationText serves every row, so its two language strings are
                           // not loaded again per call.
                           const std::string length = duration(r.duration);
                           const std::array<std::string_view, 6> cells = {
                               YesNo(run, deleted), r.outgoing != 0 ? callOut : callIn, RecordText(r.name),
                               RecordText(r.number), time, length};
                           table.NextRow(deleted).AddRow(cells);
                         });
}

int CResultStore::ExportMemo(HWND progressWindow, const ExportFolder& folder, const std::atomic<std::int32_t>* cancel) {
  static constexpr std::array<const wchar_t*, 3> kTitles = {L"LISTHEADER_DELETE", L"LISTHEADER_DATETIME",
                                                            L"LISTHEADER_BODY"};
  return RunSimpleExport(*this, mainWindow_, memoMap, progressWindow, folder, cancel, DataTypeMemo, kTitles, L"[Memo]",
                         [](ExportRun& run, SimpleTable& table, const MemoRecord& r) {
                           const bool deleted = r.deleted != 0;
                           if (!run.Passes(FlagSet(r.checked), FlagSet(r.hidden), deleted)) return;
                           const std::string time = LocalTimeCell(r.time, kMinuteFormat);
                           const std::array<std::string_view, 3> cells = {YesNo(run, deleted), time,
                                                                          RecordText(r.body)};
                           table.NextRow(deleted).AddRow(cells);
                         });
}

int CResultStore::ExportReminder(HWND progressWindow, const ExportFolder& folder,
                                 const std::atomic<std::int32_t>* cancel) {
  static constexpr std::array<const wchar_t*, 7> kTitles = {
      L"LISTHEADER_DELETE",   L"LISTHEADER_TITLE", L"LISTHEADER_TYPE", L"LISTHEADER_LOCATION",
      L"LISTHEADER_DATETIME", L"LISTHEADER_STATE", L"LISTHEADER_BODY"};
  // Completion texts are loaded once and picked per row from the completed flag.
  const std::string complete = LangTextUtf8(L"CompleteStatus");
  const std::string incomplete = LangTextUtf8(L"UnCompleteStatus");
  return RunSimpleExport(*this, mainWindow_, reminderMap, progressWindow, folder, cancel, DataTypeReminder, kTitles,
                         L"[Reminder]", [&](ExportRun& run, SimpleTable& table, const ReminderRecord& r) {
                           const bool deleted = r.deleted != 0;
                           if (!run.Passes(FlagSet(r.checked), FlagSet(r.hidden), deleted)) return;
                           const std::string due = LocalTimeCell(r.dueTime, kMinuteFormat);
                           const std::array<std::string_view, 7> cells = {
                               YesNo(run, deleted),     RecordText(r.title),
                               RecordText(r.listName),  RecordText(r.location),
                               due,                     r.completed != 0 ? complete : incomplete,
                               RecordText(r.notes)};
                           table.NextRow(deleted).AddRow(cells);
                         });
}

int CResultStore::ExportSms(HWND progressWindow, const ExportFolder& folder, const std::atomic<std::int32_t>* cancel) {
  static constexpr std::array<const wchar_t*, 6> kTitles = {L"LISTHEADER_DELETE", L"LISTHEADER_TYPE",
                                                            L"LISTHEADER_NAME",   L"LISTHEADER_PHONE",
                                                            L"LISTHEADER_DATETIME", L"LISTHEADER_BODY"};
  // Sent and received texts for the type column are loaded once for all messages.
  const std::string outBox = LangTextUtf8(L"SMSOutBox");
  const std::string inBox = LangTextUtf8(L"SMSInBox");
  return RunSimpleExport(
      *this, mainWindow_, smsMap, progressWindow, folder, cancel, DataTypeSms, kTitles, L"[SMS]",
      [&](ExportRun& run, SimpleTable& table, const SmsConversationRecord& conversation) {
        // The conversation passes its own tick and hidden flags. As its deleted flag it passes
        // PassesDeletedOnly, which decides the deleted-only filter for the conversation before any
        // message is looked at.
        if (!run.Passes(FlagSet(conversation.checked), FlagSet(conversation.hidden), PassesDeletedOnly(conversation))) {
          return;
        }
        // Cancel is checked before each message as well, so a long conversation can stop midway.
        for (const SmsMessageRecord* m = conversation.firstMessage; m != nullptr && !run.Cancelled(); m = m->next) {
          const bool deleted = m->deleted != 0;
          // true stands for the tick: a message takes the conversation's tick, and only its own
          // hidden and deleted flags can drop it.
          if (!run.Passes(true, FlagSet(m->hidden), deleted)) continue;
          const std::string time = LocalTimeCell(m->time, kSecondFormat);
          const std::array<std::string_view, 6> cells = {YesNo(run, deleted), m->outgoing != 0 ? outBox : inBox,
                                                         RecordText(conversation.contactName),
                                                         RecordText(conversation.address), time, RecordText(m->body)};
          table.NextRow(deleted).AddRow(cells);
        }
      });
}
