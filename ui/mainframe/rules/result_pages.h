// The table of the result pages by data type: the names the page rules look up (list,
// select-all box, filled layout, empty text) and the page's own functions, which the pages
// plug in as they are built. A null function means the page has none (yet): the rules call
// only what is there.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

class CMainFrame;

// A page function through the table: record is the first record of a chain (add) or the
// selected row's record (detail); argument is the refresh's argument (1 for the chat pages).
using ResultPageFn = void (*)(CMainFrame& frame, void* record, int argument);

namespace result_page_detail {
template <class Member>
struct RecordArgument;
template <class Record>
struct RecordArgument<void (CMainFrame::*)(Record*)> {
    using type = Record*;
};
}  // namespace result_page_detail

// Adapts a page's member function to the table: it takes nothing, an int (the refresh
// argument) or a record pointer. Written in the table as PageCall<&CMainFrame::Name>.
template <auto Member>
void PageCall(CMainFrame& frame, void* record, int argument)
{
    using M = decltype(Member);
    if constexpr (std::is_invocable_v<M, CMainFrame&>) {
        (frame.*Member)();
    } else if constexpr (std::is_invocable_v<M, CMainFrame&, int>) {
        (frame.*Member)(argument);
    } else {
        (frame.*Member)(static_cast<typename result_page_detail::RecordArgument<M>::type>(record));
    }
}

struct ResultPage {
    std::uint32_t type;
    const wchar_t* list;
    const wchar_t* content;    // the bubbles beside the list; null: none
    const wchar_t* selectAll;  // null: none (the chat and WeChat contact pages)
    const wchar_t* layout;     // the filled layout
    const wchar_t* emptyText;
    std::vector<const wchar_t*> ticks;  // options the page starts with ticked
    ResultPageFn add = nullptr;          // the chain's rows (first record)
    ResultPageFn refresh = nullptr;      // null: the generic refresh for the seven record types
    ResultPageFn detail = nullptr;       // the detail pane of a record
    ResultPageFn clearDetail = nullptr;  // the detail pane emptied
};

// Text colours of record rows.
inline constexpr std::uint32_t kDeletedRecordColor = 0xFFFF7F27;
inline constexpr std::uint32_t kRecordColor = 0xFF444444;

// The thumbnail lists of a media type: photos, videos and voice notes have one; an
// attachment type one per kind, all four for kind selector 1, else the one of selector 2 to
// 5 (picture, video, voice, other).
std::vector<std::wstring> ThumbListsOf(std::uint32_t type, int kindSelector = 1);
// The per-kind select-all options of an attachment type, by the same selector; none for
// other types.
std::vector<std::wstring> KindOptionsOf(std::uint32_t type, int kindSelector);
