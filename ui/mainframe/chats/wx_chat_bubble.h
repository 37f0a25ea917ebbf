// What one WeChat message shows on the chat page: the bubble of its type, with the pieces
// that its content carries ("^"-separated for cards, links and calls).
#pragma once

#include <string>

#include "scan/result_records.h"

struct WxBubble {
    bool shown = false;  // false: the message's time line stays alone
    int bubbleType = 0;  // CListSMSElementUI::BubbleType
    int messageKind = 1;
    std::wstring text;
    std::wstring tooltip;
    std::wstring linkDescription;
    std::string imageAddress;  // a card's or a link's picture on the web, or empty
    std::string thumbnailPath;  // the device path of a picture's or video's thumbnail, or empty
};

// The bubble of the message by its WeChat type; folder is the account's device folder.
WxBubble WxBubbleOf(const WxMessageRecord& message, const std::string& folder);

// The text and kind (2 video, 3 voice) of a call's "video^seconds" content. A duration that
// is missing, 0 or negative shows as a call without one.
struct WxCall {
    int messageKind = 3;
    std::wstring text;
};
WxCall WxCallOf(const char* content);

// The web address of a link's "address^image^title^description" content; empty unless it
// splits into four pieces.
std::string WxLinkAddress(const char* content);
// Whether a link's address may be opened: only "http" and "https" addresses.
bool IsOpenableWxLink(const std::string& address);
