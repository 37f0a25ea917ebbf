// The protobuf blobs WeChat keeps about people: the columns of WCDB_Contact.sqlite
// (dbContactRemark: 1 nickname, 2 alias, 3 remark; dbContactHeadImage: 2 address, 3 the
// high-definition one; dbContactChatRoom: 6 the member list as XML) and the session files
// under session/data/ (1.1.1 user name, 1.1.4 nickname, 1.1.6 display name, 1.1.14 head
// image address). Read through the shared protobuf reader: a damaged blob gives what came
// before the damage, a blob over its size limit gives nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

using BlobBytes = std::span<const std::uint8_t>;

struct WxRemarkBlob {
    std::string_view nickname;
    std::string_view alias;
    std::string_view remark;
};
WxRemarkBlob ReadContactRemark(BlobBytes blob);

// The head image address (field 2, else the high-definition field 3).
std::string_view ReadHeadImageAddress(BlobBytes blob);

// The chat room's member list XML.
std::string_view ReadChatRoomXml(BlobBytes blob);

struct WxSessionFile {
    std::string_view userName;
    std::string_view nickname;
    std::string_view displayName;
    std::string_view headImageAddress;
};
WxSessionFile ReadSessionFile(BlobBytes bytes);
