// The texts the record pages show for the fields of a scan record: record texts, times,
// call durations, note titles and reminder priorities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Row and pane formats of times.
inline constexpr char kMinuteTimeFormat[] = "%Y/%m/%d %H:%M";
inline constexpr char kSecondTimeFormat[] = "%Y/%m/%d %H:%M:%S";

// A record's UTF-8 text as wide text; null and "" are empty, malformed bytes U+FFFD.
std::wstring RecordText(const char* utf8);
// The record's text, or the "Unknown" text when it is empty.
std::wstring RecordNameOrUnknown(const char* utf8);
// The time in local time with the format; empty for a time of 0 or less.
std::wstring RecordTime(std::int64_t time, const char* format);
// The time of a message, call or note, whose record always had one: as RecordTime, and the
// "TimeUnknown" text for a time of 0 or less (a date that could not be read).
std::wstring RecordTimeOrUnknown(std::int64_t time, const char* format);
// The texts of a call-history row in the current language, looked up once for a whole chain:
// every lookup reads the language file.
struct CallRowTexts {
    std::wstring unknown, outgoing, incoming, notConnected, seconds, minutes;
    static CallRowTexts Load();
};
// "CallDurationS" with the seconds below a minute, "CallDurationM" with minutes and
// seconds from a minute on, "CallFormat1" itself for 0 or less.
std::wstring CallDurationText(std::int64_t seconds, const CallRowTexts& texts);
std::wstring CallDurationText(std::int64_t seconds);
// The first units UTF-16 units of a note's body (line feeds kept), ending before a
// character that would not fit whole; decodes only the start of the body.
std::wstring NoteTitle(const char* utf8Body, std::size_t units);
// What stands for the text of a deleted note none of whose text was recovered: "NoteNoText",
// or "NoteNoTextInFolder" with the folder it was in when that is known.
std::wstring NoteWithoutTextLine(const char* utf8Folder);
// "REMINDER_PRIORITY1", "REMINDER_PRIORITY5" or "REMINDER_PRIORITY9"; empty for other values.
std::wstring ReminderPriorityText(std::int32_t priority);
// "CompleteStatus" or "UnCompleteStatus".
std::wstring ReminderStatusText(bool completed);
// The text on one line: every line feed becomes a blank.
std::wstring OnOneLine(std::wstring text);
