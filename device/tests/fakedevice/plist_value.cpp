/*
 * Wraps the libplist calls that hand out allocated buffers. Each result is copied into a
 * std::string and the library's buffer is freed, so callers hold only owning strings and PlistPtr
 * handles.
 */
#include "device/tests/fakedevice/plist_value.h"

#include <cstdlib>

std::string PlistToXml(plist_t node)
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    // A failed conversion leaves xml null and yields an empty string; otherwise the returned
    // length, not a terminator, bounds the text.
    std::string text(xml ? xml : "", xml ? length : 0);
    std::free(xml);
    return text;
}

PlistPtr PlistFromBytes(const std::string& bytes)
{
    plist_t node = nullptr;
    // Empty input never reaches the parser, so it gives the same null PlistPtr as bytes that are
    // neither binary nor XML.
    if (!bytes.empty()) plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
    return PlistPtr(node);
}

std::string PlistString(plist_t dict, const char* key)
{
    plist_t item = dict ? plist_dict_get_item(dict, key) : nullptr;
    // A null dictionary, a missing key and a node of another type all give the same empty string
    // as an empty value does.
    if (!item || plist_get_node_type(item) != PLIST_STRING) return {};
    char* value = nullptr;
    plist_get_string_val(item, &value);
    std::string text(value ? value : "");
    std::free(value);
    return text;
}

uint64_t PlistUint(plist_t dict, const char* key, uint64_t fallback)
{
    plist_t item = dict ? plist_dict_get_item(dict, key) : nullptr;
    if (!item || plist_get_node_type(item) != PLIST_UINT) return fallback;
    uint64_t value = 0;
    plist_get_uint_val(item, &value);
    return value;
}

std::string PlistData(plist_t dict, const char* key)
{
    plist_t item = dict ? plist_dict_get_item(dict, key) : nullptr;
    if (!item || plist_get_node_type(item) != PLIST_DATA) return {};
    char* value = nullptr;
    uint64_t length = 0;
    plist_get_data_val(item, &value, &length);
    // The length bounds the copy because data bytes may contain zeros.
    std::string bytes(value ? value : "", value ? length : 0);
    std::free(value);
    return bytes;
}

plist_t PlistNewData(const std::string& bytes)
{
    return plist_new_data(bytes.data(), bytes.size());
}
