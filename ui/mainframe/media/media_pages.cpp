/*
 * Maps the media pages' control names to what they show. The four attachment pages live in one
 * static table. Tab, select-all and list names are built from a page's suffix or prefix together
 * with the kind name. The reverse lookups rebuild every candidate name and compare it, so a name
 * maps back only if it was built the same way. MediaListOf tries the three single lists first,
 * then each page and kind.
 */
#include "ui/mainframe/media/media_pages.h"

#include <bit>

#include "scan/data_type.h"

namespace {

// Kinds 0 to 3 index this table, which sets the tab order to photo, video, voice, other.
constexpr const wchar_t* kKindNames[kAttachKinds] = {L"Photo", L"Video", L"Voice", L"Other"};

}  // namespace

const std::vector<AttachPage>& AttachPages()
{
    // The table is built on the first call and lives for the rest of the run, so pointers into it
    // stay valid.
    static const std::vector<AttachPage> pages = {
        {DataTypeSmsAttach, 13, L"SMSAttach", L"listSMS", L"listSMSAttachThumb_Text"},
        {DataTypeMemoAttach, 14, L"MemoAttach", L"listMemo", L"listMemoAttachThumb_Text"},
        {DataTypeWxAttach, 18, L"WxAttach", L"listWx", L"listWXAttachThumb_Text"},
        {DataTypeWaAttach, 20, L"WaAttach", L"listWa", L"listWAAttachThumb_Text"},
    };
    return pages;
}

const AttachPage* AttachPageOfType(std::uint32_t type)
{
    for (const AttachPage& page : AttachPages()) {
        if (page.type == type) return &page;
    }
    return nullptr;
}

std::wstring AttachTabName(const AttachPage& page, int kind)
{
    // For example, kind 1 on the message page gives optItem_Video_SMSAttach.
    return std::wstring(L"optItem_") + kKindNames[kind] + L"_" + page.suffix;
}

std::wstring AttachSelectName(const AttachPage& page, int kind)
{
    return std::wstring(L"optItem_Select") + kKindNames[kind] + L"_" + page.suffix;
}

std::wstring AttachListName(const AttachPage& page, int kind)
{
    // For example, kind 2 on the WhatsApp page gives listWaVoiceThumb.
    return std::wstring(page.prefix) + kKindNames[kind] + L"Thumb";
}

int AttachKindOfTab(const AttachPage& page, const std::wstring& name)
{
    for (int kind = 0; kind < kAttachKinds; ++kind) {
        if (name == AttachTabName(page, kind)) return kind;
    }
    return -1;
}

int AttachKindOfSelect(const AttachPage& page, const std::wstring& name)
{
    for (int kind = 0; kind < kAttachKinds; ++kind) {
        if (name == AttachSelectName(page, kind)) return kind;
    }
    return -1;
}

const wchar_t* SingleMediaList(std::uint32_t type)
{
    switch (type) {
    case DataTypePhoto: return L"listPhotoThumb";
    case DataTypeVideo: return L"listVideoThumb";
    case DataTypeVoice: return L"listVoiceThumb";
    default: return nullptr;
    }
}

MediaList MediaListOf(const std::wstring& listName)
{
    for (std::uint32_t type : {DataTypePhoto, DataTypeVideo, DataTypeVoice}) {
        if (listName == SingleMediaList(type)) return {type, nullptr, 0};
    }
    for (const AttachPage& page : AttachPages()) {
        for (int kind = 0; kind < kAttachKinds; ++kind) {
            if (listName == AttachListName(page, kind)) return {page.type, &page, kind};
        }
    }
    // An unmatched name gives type 0, no page and kind 0.
    return {};
}

// For example, a type with only bit 2 set gives page 6. With several bits set the lowest one
// counts, and a type of 0 gives 4 + 32 = 36.
int ResultPageOfType(std::uint32_t type) { return 4 + std::countr_zero(type); }
