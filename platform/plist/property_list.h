// The one property-list reader: the CoreFoundation stand-in parses through it, and so do
// the program's own readers of backup files (the decryptor's "Manifest.plist" and file
// records, "Status.plist"). Binary lists ("bplist00") go through our bounds-checked reader
// (cf_binary_plist.h), XML through libplist after a nesting check (cf_xml_depth.h); both
// under the limits of cf_limits.h: size, depth, and the nodes a list may expand to.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/plist/cf_object.h"

// The root object; empty with *error (when given) saying why when the bytes are empty,
// larger than kMaxPropertyListBytes, or no valid list within the limits.
CfRef CfParsePropertyList(std::span<const std::uint8_t> bytes, bool mutableLeaves = false,
                          std::string* error = nullptr);

// XML only (cf_xml_plist.cpp).
CfRef CfParseXmlPropertyList(std::span<const std::uint8_t> bytes, bool mutableLeaves, std::string* error);
