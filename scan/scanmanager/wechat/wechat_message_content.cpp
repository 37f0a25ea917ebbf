/*
 * Turns one chat-table row into the type and content the exporter reads. WxContentOf first strips
 * a received group message's "<id>:\n" prefix. Then, by type, it keeps the text, builds an
 * attachment path from the folder, table hash and local id, or joins fields read by the XML
 * readers with "^". Piece and Pieces keep that join reversible, and AppContent can also change the
 * row's type. WxCallSeconds reads a call text's trailing duration.
 */
#include "scan/scanmanager/wechat/wechat_message_content.h"

#include <cctype>
#include <climits>
#include <initializer_list>
#include <optional>

#include "scan/scanmanager/wechat/wechat_xml.h"

namespace {

// App message types inside type 49.
constexpr long kAppFile = 6;
constexpr long kAppRedPacket = 2001;
// A group sender's id: no white space, at most this long.
constexpr std::size_t kMaxSenderIdBytes = 64;
// Extensions longer than this are dropped by SafeExtension, so the path then gets no ending.
constexpr std::size_t kMaxExtensionBytes = 16;

// Drops every '^', so a piece can never split at the separator: "n^1" becomes "n1".
std::string Piece(std::string_view text)
{
    std::string piece;
    piece.reserve(text.size());
    for (char c : text) {
        if (c != '^') piece.push_back(c);
    }
    return piece;
}

// A '^' goes between parts only, never before the first; three empty parts give "^^".
std::string Pieces(std::initializer_list<std::string_view> parts)
{
    std::string joined;
    bool first = true;
    for (const std::string_view part : parts) {
        if (!first) joined.push_back('^');
        first = false;
        joined += Piece(part);
    }
    return joined;
}

// "<id>:\n" at the start of a received group message; empty when there is none.
std::string_view SenderPrefix(std::string_view message)
{
    // Takes the first ":\n" only. A colon at 0 would leave an empty id, and an id longer than 64
    // bytes is rejected, so 80 'a's keep their whole text.
    const std::size_t colon = message.find(":\n");
    if (colon == std::string_view::npos || colon == 0 || colon > kMaxSenderIdBytes) return {};
    const std::string_view id = message.substr(0, colon);
    // White space or '<' marks prose or XML rather than an id: "two words:\nhello" keeps its
    // prefix.
    for (char c : id) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == '<') return {};
    }
    return id;
}

// Folder "Img", hash "h" and id 7 give "Img/h/7", with no file ending.
std::string AttachmentPath(std::string_view folder, std::string_view tableHash, std::int64_t localId)
{
    return std::string(folder) + "/" + std::string(tableHash) + "/" + std::to_string(localId);
}

// Letters and digits only: the extension becomes part of a device path.
std::string SafeExtension(std::string_view extension)
{
    if (extension.empty() || extension.size() > kMaxExtensionBytes) return {};
    for (char c : extension) {
        // Any dot fails here, so "tar.gz" is dropped whole and the path stays "OpenData/h/7".
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
    }
    return std::string(extension);
}

std::string CardContent(std::string_view xml)
{
    const auto card = ReadCardMessage(xml);
    // Unreadable card XML still yields three empty pieces ("^^"), so the content splits into three
    // like any card.
    if (!card) return Pieces({"", "", ""});
    const std::string_view id = card->alias.empty() ? card->userName : card->alias;
    return Pieces({id, card->nickname, card->headImage});
}

std::optional<std::string> LocationContent(std::string_view xml)
{
    const auto location = ReadLocationMessage(xml);
    if (!location) return std::nullopt;
    std::string place = location->poiName;
    // The label is joined with a space only when there is a place name before it.
    if (!location->label.empty()) place += (place.empty() ? "" : " ") + location->label;
    // With no place and no label, x="1.5" and y="2.5" give "1.5,2.5".
    return place.empty() ? location->x + "," + location->y : place;
}

// The content of an app message; nullopt when it is no app message XML.
std::optional<std::string> AppContent(WxRowContent& row, std::string_view xml, std::int64_t localId,
                                      std::string_view tableHash)
{
    const auto app = ReadAppMessage(xml);
    if (!app) return std::nullopt;
    // A file rewrites the row's own type to 100002, which is why the row is passed in.
    if (app->type == kAppFile) {
        row.type = kWxTypeFile;
        std::string path = AttachmentPath("OpenData", tableHash, localId);
        if (const std::string extension = SafeExtension(app->fileExtension); !extension.empty()) {
            path += "." + extension;
        }
        return path;
    }
    if (app->type == kAppRedPacket) {
        // A red packet's title is returned as is, not through Piece, because it is a single value.
        row.type = kWxTypeRedPacket;
        return app->title;
    }
    // Every other app type gives four pieces; missing ones stay empty, e.g. "^^T^".
    return Pieces({app->url, app->thumbUrl, app->title, app->description});
}

}  // namespace

bool WxContentNamesAttachment(const WxRowContent& content)
{
    switch (content.type) {
    case kWxTypePicture:
    case kWxTypeVoice:
    case kWxTypeVideo:
    case kWxTypeShortVideo:
    case kWxTypeFile:
        return true;
    default:
        return false;
    }
}

long WxCallSeconds(std::string_view callText)
{
    while (!callText.empty() && std::isspace(static_cast<unsigned char>(callText.back()))) callText.remove_suffix(1);
    long seconds = 0;
    long factor = 1;
    int groups = 0;
    // Groups are read from the end, each of at most 4 digits, weighted 1, 60 and 3600: "1:02:03"
    // gives 3 + 2·60 + 1·3600 = 3723.
    while (groups < 3) {
        std::size_t digits = 0;
        while (digits < callText.size() && digits < 4 &&
               std::isdigit(static_cast<unsigned char>(callText[callText.size() - 1 - digits]))) {
            ++digits;
        }
        if (digits == 0) break;
        seconds += factor * std::stol(std::string(callText.substr(callText.size() - digits)));
        factor *= 60;
        ++groups;
        callText.remove_suffix(digits);
        // Only a ':' before a group lets the next group be read.
        if (callText.empty() || callText.back() != ':') break;
        callText.remove_suffix(1);
    }
    // A lone number such as "12" is no duration and gives 0.
    return groups >= 2 ? seconds : 0;
}

WxRowContent WxContentOf(std::int64_t type, std::string_view message, std::int64_t localId,
                         std::string_view tableHash, bool groupMessageIn)
{
    WxRowContent row;
    // A type that does not fit in 32 bits becomes 0, so the row keeps its text as content.
    row.type = type < INT32_MIN || type > INT32_MAX ? 0 : static_cast<std::int32_t>(type);
    if (groupMessageIn) {
        row.sender = SenderPrefix(message);
        // The 2 skips the ":\n" after the id.
        if (!row.sender.empty()) message.remove_prefix(row.sender.size() + 2);
    }
    row.text = message;
    switch (row.type) {
    case kWxTypePicture:
        row.made = AttachmentPath("Img", tableHash, localId);
        break;
    case kWxTypeVoice:
        row.made = AttachmentPath("Audio", tableHash, localId);
        break;
    case kWxTypeVideo:
    case kWxTypeShortVideo:
        row.made = AttachmentPath("Video", tableHash, localId);
        break;
    case kWxTypeCard:
        row.made = CardContent(message);
        break;
    case kWxTypeLocation:
        // When no location is read, made stays empty and Content falls back to the text.
        row.made = LocationContent(message);
        break;
    case kWxTypeApp:
        // AppContent returns nullopt for non-app XML, so such a row shows its text, e.g. "plain
        // text".
        row.made = AppContent(row, message, localId, tableHash);
        break;
    case kWxTypeCall: {
        const auto call = ReadCallMessage(message);
        // Without call XML, the whole message is taken as the call text, e.g. "Duration 00:09".
        const std::string_view callText = call ? std::string_view(call->text) : message;
        row.made = Pieces({call && call->video ? "1" : "0", std::to_string(WxCallSeconds(callText))});
        break;
    }
    // Text, stickers, system notices and unknown types make nothing, so Content is the text.
    default:
        break;
    }
    return row;
}
