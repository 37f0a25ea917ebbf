// A row of a "Chat_" table in the form the WeChat chat exporter reads: the message type and
// the content, with a received group message's "<sender id>:\n" prefix taken off.
//
// Content by type (h: the chat table's hash, id: MesLocalID):
//   1 text, 64/10000/10002 system notices, any other type: the message text;
//   3 picture "Img/h/id", 34 voice "Audio/h/id", 43 and 62 video "Video/h/id" (each the
//     attachment's path below the account folder, without its ending);
//   42 card "id^nickname^head image address" (the card's WeChat id: its alias, else its
//     user name);
//   48 location "<place> <address>", or "<x>,<y>" when both are empty;
//   49 app message "address^image address^title^description"; its files become type
//     100002 with "OpenData/h/id.<extension>", its red packets type 100001 with their title;
//   50 call "<1 video, 0 voice>^<seconds>" (0 seconds when the call text names no duration).
// Every "^" inside a piece is taken out, so the pieces split again as they were joined.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::int32_t kWxTypeText = 1;
inline constexpr std::int32_t kWxTypePicture = 3;
inline constexpr std::int32_t kWxTypeVoice = 34;
inline constexpr std::int32_t kWxTypeCard = 42;
inline constexpr std::int32_t kWxTypeVideo = 43;
inline constexpr std::int32_t kWxTypeSticker = 47;
inline constexpr std::int32_t kWxTypeLocation = 48;
inline constexpr std::int32_t kWxTypeApp = 49;
inline constexpr std::int32_t kWxTypeCall = 50;
inline constexpr std::int32_t kWxTypeShortVideo = 62;
inline constexpr std::int32_t kWxTypeRedPacket = 100001;
inline constexpr std::int32_t kWxTypeFile = 100002;

struct WxRowContent {
    std::int32_t type = 0;
    std::string_view text;            // the message's own text (after a sender prefix)
    std::optional<std::string> made;  // the content when it is made from the message
    std::string_view sender;          // the group member who sent a received group message

    std::string_view Content() const { return made ? std::string_view(*made) : text; }
};

// groupMessageIn: the row is a received message of a group chat. The views of the result
// point into message.
WxRowContent WxContentOf(std::int64_t type, std::string_view message, std::int64_t localId,
                         std::string_view tableHash, bool groupMessageIn);

// True when the content is the path of the message's attachment (pictures, voice notes,
// videos, files), which the message's local id and its table's hash make.
bool WxContentNamesAttachment(const WxRowContent& content);

// The seconds of a call text's trailing "mm:ss" or "hh:mm:ss"; 0 when it has none.
long WxCallSeconds(std::string_view callText);
