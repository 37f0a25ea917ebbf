// The names of the media pages: the one thumbnail list of photos, videos and voice notes,
// and the kind tabs, lists and select-all options of the four attachment pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The kinds of an attachment page in the order of its tabs: photo, video, voice, other
// (the media kinds 0 to 3). Kind selectors, as the page options hold them, start at 2.
constexpr int kAttachKinds = 4;
constexpr int kFirstKindSelector = 2;

struct AttachPage {
    std::uint32_t type;
    int page;                // of "tabScanResult"
    const wchar_t* suffix;   // of the tab and option names ("SMSAttach")
    const wchar_t* prefix;   // of the list names ("listSMS")
    const wchar_t* emptyText;
};

// Messages, notes, WeChat and WhatsApp.
const std::vector<AttachPage>& AttachPages();
const AttachPage* AttachPageOfType(std::uint32_t type);
// "optItem_Photo_SMSAttach", "optItem_SelectPhoto_SMSAttach", "listSMSPhotoThumb" ...
std::wstring AttachTabName(const AttachPage& page, int kind);
std::wstring AttachSelectName(const AttachPage& page, int kind);
std::wstring AttachListName(const AttachPage& page, int kind);
// The kind of a tab or select-all option of the page; -1 for any other name.
int AttachKindOfTab(const AttachPage& page, const std::wstring& name);
int AttachKindOfSelect(const AttachPage& page, const std::wstring& name);

// "listPhotoThumb", "listVideoThumb", "listVoiceThumb" for their types; null for others.
const wchar_t* SingleMediaList(std::uint32_t type);

// What a thumbnail list shows: a type (0 for a name that is no thumbnail list) and, on an
// attachment page, the page and the kind.
struct MediaList {
    std::uint32_t type = 0;
    const AttachPage* page = nullptr;
    int kind = 0;
};
MediaList MediaListOf(const std::wstring& listName);

// The result page of a data type: 4 plus its bit number.
int ResultPageOfType(std::uint32_t type);

// The tree state after a kind's select-all option turned to checked, with setBefore of the
// page's four options set before the click: ticked only when all four are set now.
inline bool AttachTreeState(int setBefore, bool checked) { return checked && setBefore == kAttachKinds - 1; }
