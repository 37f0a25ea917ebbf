/*
 * Parses property lists into owned libplist trees and reads typed values out of them. ParsePlist
 * decides between binary and XML and hands back a holder that frees the tree; the look-ups then
 * take the raw nodes it owns and return nothing when a node is missing or has another type.
 * DictUnsigned and DictUid are built on DictItem, so a non-dictionary parent also yields nothing.
 */
#include "backup/decrypt/plist_holder.h"

#include <cstring>
#include <limits>

PlistHolder ParsePlist(std::span<const std::uint8_t> bytes)
{
    // libplist takes a 32-bit length, so anything longer than 4 GiB is refused here rather than
    // truncated by the cast below.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    const auto length = static_cast<std::uint32_t>(bytes.size());
    plist_t root = nullptr;
    // Exactly 8 bytes of "bplist00" are not enough; they go to the XML parser and fail there.
    if (bytes.size() > 8 && std::memcmp(text, "bplist00", 8) == 0)
        plist_from_bin(text, length, &root);
    else
        plist_from_xml(text, length, &root);
    // A failed parse leaves root null, so the holder is empty.
    return PlistHolder(root);
}

plist_t DictItem(plist_t dict, const char* key, plist_type type)
{
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return nullptr;
    plist_t item = plist_dict_get_item(dict, key);
    // A key that is present but holds another type counts as missing.
    return item && plist_get_node_type(item) == type ? item : nullptr;
}

std::optional<std::uint64_t> DictUnsigned(plist_t dict, const char* key)
{
    plist_t item = DictItem(dict, key, PLIST_UINT);
    if (!item)
        return std::nullopt;
    std::uint64_t value = 0;
    plist_get_uint_val(item, &value);
    return value;
}

std::optional<std::uint64_t> DictUid(plist_t dict, const char* key)
{
    if (plist_t item = DictItem(dict, key, PLIST_UID)) {
        std::uint64_t value = 0;
        plist_get_uid_val(item, &value);
        return value;
    }
    // XML keyed archives spell a UID as a dictionary with the one key "CF$UID".
    plist_t xmlUid = DictItem(dict, key, PLIST_DICT);
    // A dictionary with any key besides "CF$UID" is not read as a UID.
    if (!xmlUid || plist_dict_get_size(xmlUid) != 1)
        return std::nullopt;
    return DictUnsigned(xmlUid, "CF$UID");
}

std::span<const std::uint8_t> DataBytes(plist_t data)
{
    if (!data || plist_get_node_type(data) != PLIST_DATA)
        return {};
    std::uint64_t length = 0;
    const char* bytes = plist_get_data_ptr(data, &length);
    if (!bytes)
        return {};
    // Non-data nodes and nodes without a buffer give an empty span; the span borrows the node's
    // bytes and is valid only while the tree lives.
    return {reinterpret_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(length)};
}
