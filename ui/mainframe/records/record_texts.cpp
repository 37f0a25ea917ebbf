/*
 * Turns raw record fields (UTF-8 strings, times, call durations, note bodies and reminder
 * priorities) into the display strings of record rows. Localised words come from LoadLangString in
 * the UI section and also serve as fallbacks when a field is empty or has no value. CallRowTexts
 * loads the call-row words once, so a caller formatting many rows can pass them to
 * CallDurationText. The one-argument overload reloads them on each call.
 */
#include "ui/mainframe/records/record_texts.h"

#include <climits>
#include <cstring>

#include "foundation/language/language_text.h"
#include "foundation/text/code_page.h"
#include "foundation/text/encoding.h"
#include "foundation/text/format_arguments.h"
#include "foundation/text/time_version.h"

namespace {

// Caps the minute count passed to the format; only reached with a positive duration, so values are
// never negative.
int ClampToInt(std::int64_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

}  // namespace

std::wstring RecordText(const char* utf8)
{
    // A null string gives empty text, which RecordNameOrUnknown then replaces with the localised
    // unknown word.
    if (utf8 == nullptr) return {};
    return Utf8ToCString(utf8, static_cast<std::ptrdiff_t>(std::strlen(utf8)));
}

std::wstring RecordNameOrUnknown(const char* utf8)
{
    std::wstring name = RecordText(utf8);
    return name.empty() ? LoadLangString(L"Unknown", L"UI") : name;
}

std::wstring RecordTime(std::int64_t time, const char* format)
{
    // Zero or negative times give empty text; RecordTimeOrUnknown shows a localised unknown word
    // for them instead.
    if (time <= 0) return {};
    char buffer[kLocalTimeBufferSize] = {};
    FormatLocalTime(time, format, buffer);
    return MultiByteToCString(buffer, static_cast<std::ptrdiff_t>(std::strlen(buffer)), CP_ACP);
}

std::wstring RecordTimeOrUnknown(std::int64_t time, const char* format)
{
    return time > 0 ? RecordTime(time, format) : LoadLangString(L"TimeUnknown", L"UI");
}

CallRowTexts CallRowTexts::Load()
{
    return {LoadLangString(L"Unknown", L"UI"),      LoadLangString(L"CallOut", L"UI"),
            LoadLangString(L"CallIn", L"UI"),       LoadLangString(L"CallFormat1", L"UI"),
            LoadLangString(L"CallDurationS", L"UI"), LoadLangString(L"CallDurationM", L"UI")};
}

std::wstring CallDurationText(std::int64_t seconds, const CallRowTexts& texts)
{
    // For example, 125 seconds gives minutes 2 and rest 5 for the minutes format, and 45 gives
    // {45} for the seconds format. Zero or less shows the not-connected text.
    if (seconds <= 0) return texts.notConnected;
    const std::int64_t minutes = seconds / 60;
    const int rest = static_cast<int>(seconds % 60);
    if (minutes < 1) return FormatWithArguments(texts.seconds, {rest});
    return FormatWithArguments(texts.minutes, {ClampToInt(minutes), rest});
}

std::wstring CallDurationText(std::int64_t seconds) { return CallDurationText(seconds, CallRowTexts::Load()); }

std::wstring NoteWithoutTextLine(const char* utf8Folder)
{
    const std::wstring folder = RecordText(utf8Folder);
    // Without a folder name the shorter text is used, so no empty folder is placed in the format.
    if (folder.empty()) return LoadLangString(L"NoteNoText", L"UI");
    return FormatWithArguments(LoadLangString(L"NoteNoTextInFolder", L"UI"), {std::wstring_view(folder)});
}

std::wstring NoteTitle(const char* utf8Body, std::size_t units)
{
    // A null body gives empty text. For example, with units 3 and body "abcdef", the scan stops at
    // the fifth lead byte, only "abcd" is decoded, and the title is "abc".
    if (utf8Body == nullptr) return {};
    // The units are at most as many characters; one more covers a leading byte-order mark,
    // which the decoder drops.
    std::size_t end = 0;
    std::size_t characters = 0;
    for (; utf8Body[end] != '\0'; ++end) {
        // Continuation bytes look like 10xxxxxx, so only lead bytes are counted as characters.
        const bool lead = (static_cast<unsigned char>(utf8Body[end]) & 0xC0) != 0x80;
        if (lead && ++characters > units + 1) break;
    }
    const std::wstring start = Utf8ToCString(utf8Body, static_cast<std::ptrdiff_t>(end));
    std::wstring title;
    std::size_t taken = 0;
    for (const wchar_t c : start) {
        // A character above 0xFFFF counts as two units. If it does not fit in the units left it is
        // dropped whole, never split.
        const std::size_t width = static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
        if (taken + width > units) break;
        taken += width;
        title.push_back(c);
    }
    return title;
}

// Only priorities 1, 5 and 9 have text; every other value shows empty.
std::wstring ReminderPriorityText(std::int32_t priority)
{
    switch (priority) {
    case 1: return LoadLangString(L"REMINDER_PRIORITY1", L"UI");
    case 5: return LoadLangString(L"REMINDER_PRIORITY5", L"UI");
    case 9: return LoadLangString(L"REMINDER_PRIORITY9", L"UI");
    default: return {};
    }
}

std::wstring ReminderStatusText(bool completed)
{
    return LoadLangString(completed ? L"CompleteStatus" : L"UnCompleteStatus", L"UI");
}

// Only line feeds become spaces; carriage returns stay as they are.
std::wstring OnOneLine(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c == L'\n') c = L' ';
    }
    return text;
}
