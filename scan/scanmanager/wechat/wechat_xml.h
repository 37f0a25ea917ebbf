// The XML WeChat stores in its databases: a group's member list, and the bodies of card,
// location, app (link, file, red packet) and call messages. Parsed by pugixml, as a
// fragment, only up to the XML size limit; pugixml expands no external entities and
// follows no document type. Whatever does not parse gives empty values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct WxRoomMember {
    std::string userName;
    std::string displayName;
};
// <RoomData><Member UserName="..."><DisplayName>...</DisplayName></Member>...; at most the
// group member limit.
std::vector<WxRoomMember> ReadRoomMembers(std::string_view xml);

// The text of the first <alias> element anywhere (Friend_Ext.ConStrRes2).
std::string ReadAliasElement(std::string_view xml);

// <msg><appmsg><title/><des/><url/><thumburl/><type/><appattach><fileext/></appattach></appmsg></msg>
struct WxAppMessage {
    long type = 0;
    std::string title;
    std::string description;
    std::string url;
    std::string thumbUrl;  // the link's picture on the web
    std::string fileExtension;
};
std::optional<WxAppMessage> ReadAppMessage(std::string_view xml);

// <msg username="..." nickname="..." alias="..." smallheadimgurl="..." bigheadimgurl="..."/>
// of a shared contact card; headImage is the small head image, else the big one.
struct WxCardMessage {
    std::string userName;
    std::string nickname;
    std::string alias;
    std::string headImage;
};
std::optional<WxCardMessage> ReadCardMessage(std::string_view xml);

// <msg><location x="..." y="..." label="..." poiname="..."/></msg>
struct WxLocationMessage {
    std::string x;
    std::string y;
    std::string label;
    std::string poiName;
};
std::optional<WxLocationMessage> ReadLocationMessage(std::string_view xml);

// A call message: the text of <VoIPBubbleMsg><msg>, which ends in the call's duration
// ("... 01:05") when it was answered, and whether it was a video call: <invitetype> of
// <voipinvitemsg>, else <room_type> of <VoIPBubbleMsg>, is 0 for video and 1 for voice
// (neither given: voice).
struct WxCallMessage {
    std::string text;
    bool video = false;
};
std::optional<WxCallMessage> ReadCallMessage(std::string_view xml);
