/*
 * The entry point for all parsing: it refuses empty or oversized input, then sends the bytes to
 * the binary or the XML reader depending on the binary header.
 */
#include "platform/plist/property_list.h"

#include "platform/plist/cf_binary_plist.h"
#include "platform/plist/cf_limits.h"

CfRef CfParsePropertyList(std::span<const std::uint8_t> bytes, bool mutableLeaves, std::string* error)
{
    if (bytes.empty()) {
        if (error) *error = "no property-list data";
        return {};
    }
    // Checked before dispatch, so neither reader ever sees more than kMaxPropertyListBytes.
    if (bytes.size() > kMaxPropertyListBytes) {
        if (error) *error = std::to_string(bytes.size()) + " bytes, larger than the limit";
        return {};
    }
    if (CfIsBinaryPropertyList(bytes.data(), bytes.size())) {
        return CfParseBinaryPropertyList(bytes.data(), bytes.size(), mutableLeaves, error);
    }
    return CfParseXmlPropertyList(bytes, mutableLeaves, error);
}
