/*
 * Turns one WhatsApp message record into the bubble the chat page shows, choosing side, kind and
 * text by the record's kind. Attachment and thumbnail device paths are built here and handed to
 * the caller's finder, which returns the file on disk or empty.
 */
#include "ui/mainframe/chats/wa_chat_bubble.h"

#include "foundation/language/language_text.h"
#include "foundation/text/encoding.h"
#include "foundation/text/format_arguments.h"
#include "ui/lists/sms_element.h"

namespace {

// A null UTF-8 field becomes an empty string instead of being converted.
std::wstring Text(const char* utf8) { return utf8 != nullptr ? Utf8ToCString(utf8, -1) : std::wstring(); }

}  // namespace

std::string WaAttachmentDevicePath(const std::string& folder, const char* mediaPath)
{
    // A null media path leaves only the folder followed by "Message/".
    return folder + "Message/" + (mediaPath != nullptr ? mediaPath : "");
}

std::string WaThumbnailDevicePath(const std::string& devicePath)
{
    const std::size_t slash = devicePath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The last dot counts only when it lies in the file name: for "a.b/c" the dot comes before
    // nameStart 4, so the result is "a.b/c.thumb", while "Message/x.jpg" gives "Message/x.thumb".
    const std::size_t dot = devicePath.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return devicePath + ".thumb";
    return devicePath.substr(0, dot) + ".thumb";
}

WaBubble WaBubbleOf(const WaMessageRecord& message, const std::string& folder, const WaFileFinder& findFile)
{
    WaBubble bubble;
    bubble.shown = true;
    // Every bubble starts on the side set by outgoing; kinds 6 and 10 later move it to a centred
    // line.
    bubble.bubbleType = message.outgoing != 0 ? CListSMSElementUI::kOwnSide : CListSMSElementUI::kOtherSide;
    switch (message.kind) {
    case 0:
        bubble.messageKind = 1;
        bubble.text = Text(message.text);
        break;
    case 1:
    case 11:
    case 2: {
        // Kind 2 gets messageKind 8, kinds 1 and 11 get 9; all three show the attachment's
        // thumbnail file, which is empty when the finder has none.
        bubble.messageKind = message.kind == 2 ? 8 : 9;
        const std::string attachment = WaAttachmentDevicePath(folder, message.mediaPath);
        bubble.text = findFile(WaThumbnailDevicePath(attachment));
        break;
    }
    case 3: bubble.messageKind = 4; break;
    case 4:
        bubble.messageKind = 6;
        bubble.text = Text(message.card);
        bubble.tooltip = bubble.text;
        break;
    case 5:
        bubble.messageKind = 5;
        bubble.text = FormatWithArguments(LoadLangString(L"PosFormat", L"UI"), {Text(message.location)});
        break;
    case 6:
    case 10:
        bubble.bubbleType = CListSMSElementUI::kCentredLine;
        bubble.messageKind = 1;
        bubble.text = FormatWithArguments(L"[ %s ]", {LoadLangString(L"WxTypeSystem", L"UI")});
        break;
    case 8:
    case 15:
        bubble.messageKind = 11;
        // Here the attachment itself is looked up, not its thumbnail, and the stored file name
        // becomes the tooltip.
        bubble.text = findFile(WaAttachmentDevicePath(folder, message.mediaPath));
        bubble.tooltip = Text(message.fileName);
        break;
    case 10000:
        bubble.messageKind = message.videoCall != 0 ? 2 : 3;
        bubble.text = LoadLangString(message.videoCall != 0 ? L"CallVideo" : L"CallAudio", L"UI");
        break;
    // Any other kind is not shown, so only its time line stays in the list.
    default: bubble.shown = false; break;
    }
    return bubble;
}
