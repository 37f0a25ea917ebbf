// One scanner per iOS database: each reads its records from an opened private copy, hands
// them to the context's sink in chains, and says why it read nothing. The schema is told
// by the tables and columns present, never by the iOS version alone.
#pragma once

#include "scan/scanmanager/core/scan_context.h"
#include "scan/scanmanager/core/scan_database.h"
#include "scan/scanmanager/core/scan_status.h"

// sms.db: conversations with their messages (iOS 5 "message" table, iOS 6 and later chats).
ScanStatus ScanSms(ScanDatabase& database, ScanContext& context);
// CallHistory.storedata (ZCALLRECORD) or the older call_history.db ("call").
ScanStatus ScanCallHistory(ScanDatabase& database, ScanContext& context);
// AddressBook.sqlitedb.
ScanStatus ScanAddressBook(ScanDatabase& database, ScanContext& context);
// Safari's Bookmarks.db.
ScanStatus ScanBookmarks(ScanDatabase& database, ScanContext& context);
// Reminders kept as calendar items (Calendar.sqlitedb before iOS 13).
ScanStatus ScanCalendarReminders(ScanDatabase& database, ScanContext& context);
// A Reminders store "Data-*.sqlite" (iOS 13 and later).
ScanStatus ScanReminderStore(ScanDatabase& database, ScanContext& context);
// NoteStore.sqlite (iOS 9 and later).
ScanStatus ScanNoteStore(ScanDatabase& database, ScanContext& context);
// notes.sqlite (up to iOS 8).
ScanStatus ScanLegacyNotes(ScanDatabase& database, ScanContext& context);
// Calendar.sqlitedb events.
ScanStatus ScanCalendar(ScanDatabase& database, ScanContext& context);
