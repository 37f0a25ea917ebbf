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

// <msg><appmsg><title/><des/><url/><type/><appattach><fileext/></appattach></appmsg></msg>
struct WxAppMessage {
    long type = 0;
    std::string title;
    std::string description;
    std::string url;
    std::string fileExtension;
};
std::optional<WxAppMessage> ReadAppMessage(std::string_view xml);

// <msg username="..." nickname="..." alias="..."/> of a shared contact card.
struct WxCardMessage {
    std::string userName;
    std::string nickname;
    std::string alias;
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

// The text of a call message (<voipmsg><VoIPBubbleMsg><msg>...</msg>), which ends in its
// duration ("... 01:05") when the call was answered.
std::optional<std::string> ReadCallText(std::string_view xml);
