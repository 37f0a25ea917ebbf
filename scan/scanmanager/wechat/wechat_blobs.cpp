/*
 * Reads the fields listed in the header from WeChat's contact and session protobuf blobs. Every
 * reader first passes its blob through Limited, so an oversized blob reads as empty fields.
 */
#include "scan/scanmanager/wechat/wechat_blobs.h"

#include "scan/scanmanager/core/protobuf_reader.h"
#include "scan/scanmanager/core/scan_limits.h"

namespace {

BlobBytes Limited(BlobBytes blob)
{
    return blob.size() > scan_limits::kMaxBlobBytes ? BlobBytes{} : blob;
}

}  // namespace

WxRemarkBlob ReadContactRemark(BlobBytes blob)
{
    blob = Limited(blob);
    return {ProtobufText(blob, {1}), ProtobufText(blob, {2}), ProtobufText(blob, {3})};
}

std::string_view ReadHeadImageAddress(BlobBytes blob)
{
    blob = Limited(blob);
    const std::string_view address = ProtobufText(blob, {2});
    // Field 3 is read only when field 2 is empty.
    return address.empty() ? ProtobufText(blob, {3}) : address;
}

std::string_view ReadChatRoomXml(BlobBytes blob)
{
    return ProtobufText(Limited(blob), {6});
}

WxSessionFile ReadSessionFile(BlobBytes bytes)
{
    // The session fields sit in the nested message at path 1.1. When it is missing, every field of
    // the result is empty.
    const auto contact = FindProtobufPath(Limited(bytes), {1, 1});
    if (!contact) return {};
    return {ProtobufText(*contact, {1}), ProtobufText(*contact, {4}), ProtobufText(*contact, {6}),
            ProtobufText(*contact, {14})};
}
