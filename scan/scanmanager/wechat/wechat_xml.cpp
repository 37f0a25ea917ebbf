/*
 * Reads the XML bodies that WeChat keeps in its rows into plain structs. Each reader builds an
 * XmlText, which parses the text as a UTF-8 fragment only when it is non-empty and within the size
 * limit, then finds its element by name anywhere in the tree. Text that fails to parse or lacks
 * the element gives an empty list, an empty string or nullopt. Values are copied into std::string
 * before each function's document is destroyed.
 */
#include "scan/scanmanager/wechat/wechat_xml.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "scan/scanmanager/core/scan_limits.h"

namespace {

// A parsed text, or an empty document when it is too long or malformed.
class XmlText {
public:
    explicit XmlText(std::string_view xml)
    {
        // Empty and over-long texts leave ok_ false without calling the parser.
        if (xml.empty() || xml.size() > scan_limits::kMaxXmlBytes) return;
        // parse_fragment also accepts several top-level elements, or text outside a single root.
        ok_ = static_cast<bool>(document_.load_buffer(xml.data(), xml.size(),
                                                      pugi::parse_default | pugi::parse_fragment,
                                                      pugi::encoding_utf8));
    }
    bool ok() const { return ok_; }
    // The first element of that name anywhere in the text.
    pugi::xml_node Find(const char* name) const
    {
        // find_node walks the tree in document order and gives a null node when nothing matches.
        // Children and attributes of a null node read as empty, which the readers below rely on.
        return document_.find_node([name](pugi::xml_node node) {
            return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
        });
    }

private:
    pugi::xml_document document_;
    bool ok_ = false;
};

}  // namespace

std::vector<WxRoomMember> ReadRoomMembers(std::string_view xml)
{
    std::vector<WxRoomMember> members;
    const XmlText text(xml);
    if (!text.ok()) return members;
    const pugi::xml_node room = text.Find("RoomData");
    // When there is no RoomData, child on the null node is null too, so the loop does not run.
    for (pugi::xml_node member = room.child("Member"); member; member = member.next_sibling("Member")) {
        // The limit is checked before each push, so the list never exceeds kMaxGroupMembers.
        if (members.size() >= scan_limits::kMaxGroupMembers) break;
        const char* userName = member.attribute("UserName").value();
        // Members without a UserName attribute are skipped, and a missing DisplayName gives an
        // empty name.
        if (!*userName) continue;
        members.push_back({userName, member.child_value("DisplayName")});
    }
    return members;
}

std::string ReadAliasElement(std::string_view xml)
{
    const XmlText text(xml);
    return text.ok() ? std::string(text.Find("alias").child_value()) : std::string();
}

std::optional<WxAppMessage> ReadAppMessage(std::string_view xml)
{
    const XmlText text(xml);
    const pugi::xml_node app = text.ok() ? text.Find("appmsg") : pugi::xml_node();
    if (!app) return std::nullopt;
    WxAppMessage message;
    // "2001" gives 2001; a missing or non-numeric type gives 0.
    message.type = std::strtol(app.child_value("type"), nullptr, 10);
    message.title = app.child_value("title");
    message.description = app.child_value("des");
    message.url = app.child_value("url");
    message.thumbUrl = app.child_value("thumburl");
    message.fileExtension = app.child("appattach").child_value("fileext");
    return message;
}

std::optional<WxCardMessage> ReadCardMessage(std::string_view xml)
{
    const XmlText text(xml);
    // The first "msg" element is taken, which for a card body is the root that carries the
    // attributes.
    const pugi::xml_node card = text.ok() ? text.Find("msg") : pugi::xml_node();
    if (!card) return std::nullopt;
    std::string headImage = card.attribute("smallheadimgurl").value();
    if (headImage.empty()) headImage = card.attribute("bigheadimgurl").value();
    return WxCardMessage{card.attribute("username").value(), card.attribute("nickname").value(),
                         card.attribute("alias").value(), std::move(headImage)};
}

std::optional<WxLocationMessage> ReadLocationMessage(std::string_view xml)
{
    const XmlText text(xml);
    const pugi::xml_node location = text.ok() ? text.Find("location") : pugi::xml_node();
    if (!location) return std::nullopt;
    return WxLocationMessage{location.attribute("x").value(), location.attribute("y").value(),
                             location.attribute("label").value(), location.attribute("poiname").value()};
}

std::optional<WxCallMessage> ReadCallMessage(std::string_view xml)
{
    const XmlText text(xml);
    if (!text.ok()) return std::nullopt;
    const pugi::xml_node bubble = text.Find("VoIPBubbleMsg");
    const pugi::xml_node invite = text.Find("voipinvitemsg");
    if (!bubble && !invite) return std::nullopt;
    // On a null invite node, child is null too, so the bubble's room_type is tried next.
    pugi::xml_node type = invite.child("invitetype");
    if (!type) type = bubble.child("room_type");
    // Only the exact text "0" means video; "1", a missing element or any other text gives voice.
    // Without a bubble, the text is empty.
    return WxCallMessage{bubble.child_value("msg"), std::string_view(type.child_value()) == "0"};
}
