// The names of the six simple record pages: their type, list, row template, select-all box,
// filled layout and empty text.
#pragma once

#include <cstdint>

#include "scan/data_type.h"

// Names that AddRecordChain and RetextRecordRows look up through Find, so one loop serves every
// page.
struct RecordPageNames {
    // Keys the result store and the per-type count.
    std::uint32_t type;
    // Both loops do nothing when no list has this name.
    const wchar_t* list;
    const wchar_t* rowTemplate;
    // Its state becomes the initial checked state of every row added to the page.
    const wchar_t* selectAll;
    const wchar_t* layout;
    const wchar_t* emptyText;
};

// Every page follows the same pattern, so a misspelt name makes that page's loops silently do
// nothing.
inline constexpr RecordPageNames kAddressBookPage{DataTypeAddressBook, L"listAddressBook", L"list_item_address_book.xml",
                                                  L"checkSelAll-AddressBook", L"LayoutAddressBook",
                                                  L"LayoutAddressBook_EmptyText"};
inline constexpr RecordPageNames kBookMarkPage{DataTypeBookMark, L"listBookMark", L"list_item_bookmark.xml",
                                               L"checkSelAll-BookMark", L"LayoutBookMark", L"LayoutBookMark_EmptyText"};
inline constexpr RecordPageNames kCalendarPage{DataTypeCalendar, L"listCalendar", L"list_item_calendar.xml",
                                               L"checkSelAll-Calendar", L"LayoutCalendar", L"LayoutCalendar_EmptyText"};
inline constexpr RecordPageNames kCallHistoryPage{DataTypeCallHistory, L"listCallHistory", L"list_item_call_history.xml",
                                                  L"checkSelAll-CallHistory", L"LayoutCallHistory",
                                                  L"LayoutCallHistory_EmptyText"};
inline constexpr RecordPageNames kMemoPage{DataTypeMemo, L"listMemo", L"list_item_memo.xml", L"checkSelAll-Memo",
                                           L"LayoutMemo", L"LayoutMemo_EmptyText"};
inline constexpr RecordPageNames kReminderPage{DataTypeReminder, L"listReminder", L"list_item_reminder.xml",
                                               L"checkSelAll-Reminder", L"LayoutReminder", L"LayoutReminder_EmptyText"};

// The colours of a record row's texts.
inline constexpr std::uint32_t kDeletedRecordColor = 0xFFFF7F27;
// RetextRecordRows gives deleted records kDeletedRecordColor and all others this one.
inline constexpr std::uint32_t kRecordColor = 0xFF444444;
