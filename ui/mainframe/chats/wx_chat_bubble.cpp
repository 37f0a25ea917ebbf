/*
 * Turns one WeChat message record into the bubble the chat page shows, chosen by its type, and
 * reads the "^"-separated pieces that card, link and call contents carry. WxCallOf and
 * WxLinkAddress work on a raw content string, and WxBubbleOf relies on WxCallOf for calls.
 */
#include "ui/mainframe/chats/wx_chat_bubble.h"

#include <cstdlib>
#include <vector>

#include "foundation/language/language_text.h"
#include "foundation/text/encoding.h"
#include "foundation/text/format_arguments.h"
#include "foundation/text/text_search.h"
#include "ui/lists/sms_element.h"

namespace {

std::wstring Text(const std::string& utf8) { return Utf8ToCString(utf8.c_str(), -1); }

std::vector<std::string> Pieces(const char* content)
{
    std::vector<std::string> pieces;
    // Null or empty content gives no pieces, so every caller's piece-count check fails and it
    // falls back to its defaults.
    if (content != nullptr && content[0] != '\0') SplitString(content, "^", pieces);
    return pieces;
}

// The localized text of the key, set inside "[ ]".
std::wstring Bracketed(const wchar_t* key) { return FormatWithArguments(L"[ %s ]", {LoadLangString(key, L"UI")}); }

}  // namespace

WxCall WxCallOf(const char* content)
{
    WxCall call;
    // The text without a duration is set first so that every early return still carries it.
    call.text = LoadLangString(L"CallFormat1", L"UI");
    const std::vector<std::string> pieces = Pieces(content);
    // Anything but exactly two pieces keeps the default kind 3 and that text.
    if (pieces.size() != 2) return call;
    // strtoll holds a number out of range to its limits (atoll would be undefined there).
    call.messageKind = std::strtoll(pieces[0].c_str(), nullptr, 10) != 0 ? 2 : 3;
    const long long seconds = std::strtoll(pieces[1].c_str(), nullptr, 10);
    // A duration of zero or less keeps the kind just read but shows the text without a duration.
    if (seconds <= 0) return call;
    // Hours cap at 99 from 356400 seconds on, while minutes and seconds still come from the total:
    // 3725 gives 1, 2, 5 and 400000 gives 99, 6, 40.
    const long long hours = seconds >= 356400 ? 99 : seconds / 3600;
    call.text = FormatWithArguments(LoadLangString(L"CallFormat3", L"UI"),
                                    {static_cast<int>(hours), static_cast<int>(seconds / 60 % 60),
                                     static_cast<int>(seconds % 60)});
    return call;
}

std::string WxLinkAddress(const char* content)
{
    const std::vector<std::string> pieces = Pieces(content);
    // The address is the first of exactly four pieces; any other count gives an empty string.
    return pieces.size() == 4 ? pieces[0] : std::string();
}

bool IsOpenableWxLink(const std::string& address)
{
    return address.starts_with("https://") || address.starts_with("http://");
}

WxBubble WxBubbleOf(const WxMessageRecord& message, const std::string& folder)
{
    WxBubble bubble;
    bubble.shown = true;
    bubble.bubbleType = message.outgoing != 0 ? CListSMSElementUI::kOwnSide : CListSMSElementUI::kOtherSide;
    // A null content is read as empty, so the cases below can build strings from it directly.
    const std::string content = message.content != nullptr ? message.content : "";
    switch (message.type) {
    case 1: bubble.text = Text(content); break;
    case 47: bubble.text = Bracketed(L"WxTypeExp"); break;
    case 3:
        bubble.messageKind = 9;
        // Content "x" gives the account folder followed by "/x.pic_thum".
        bubble.thumbnailPath = folder + "/" + content + ".pic_thum";
        break;
    case 43:
    case 62:
        bubble.messageKind = 8;
        bubble.thumbnailPath = folder + "/" + content + ".video_thum";
        break;
    case 34: bubble.messageKind = 4; break;
    case 100002:
        bubble.messageKind = 11;
        bubble.tooltip = Text(content);
        break;
    case 100001: bubble.messageKind = 10; break;
    case 42: {
        bubble.messageKind = 6;
        // With exactly three pieces the second becomes the first line and the first, put through
        // BcardFormat, the second line; otherwise both parts are empty, and only three pieces give
        // the picture address.
        const std::vector<std::string> pieces = Pieces(message.content);
        const bool three = pieces.size() == 3;
        bubble.text = FormatWithArguments(L"%s\n%s", {three ? Text(pieces[1]) : std::wstring(),
                                                      FormatWithArguments(LoadLangString(L"BcardFormat", L"UI"),
                                                                          {three ? Text(pieces[0]) : std::wstring()})});
        if (three) bubble.imageAddress = pieces[2];
        break;
    }
    case 49: {
        bubble.messageKind = 7;
        const std::vector<std::string> pieces = Pieces(message.content);
        // Only four pieces fill the picture, title and description; otherwise the link bubble
        // keeps empty text.
        if (pieces.size() == 4) {
            bubble.imageAddress = pieces[1];
            bubble.text = Text(pieces[2]);
            bubble.linkDescription = Text(pieces[3]);
        }
        break;
    }
    case 48:
        bubble.messageKind = 5;
        bubble.text = FormatWithArguments(LoadLangString(L"PosFormat", L"UI"), {Text(content)});
        break;
    case 50: {
        // Kind and text come from WxCallOf, so malformed content still shows the text without a
        // duration.
        const WxCall call = WxCallOf(message.content);
        bubble.messageKind = call.messageKind;
        bubble.text = call.text;
        break;
    }
    case 64:
    case 10000:
    case 10002:
        // These types become a centred system line and keep messageKind 1.
        bubble.bubbleType = CListSMSElementUI::kCentredLine;
        bubble.text = Bracketed(L"WxTypeSystem");
        break;
    // Unknown types are not shown, leaving only the time line.
    default: bubble.shown = false; break;
    }
    return bubble;
}
