// Reader of binary property lists ("bplist00"), written for hostile input: every offset,
// count and length is checked against the bytes at hand, shared objects are converted once,
// and a cycle, a nesting deeper than kMaxPropertyListDepth or an expansion past
// kMaxPropertyListNodes fails the whole list. The list's objects are built together in
// one block (cf_block.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/plist/cf_object.h"

// True when the bytes start with the binary magic "bplist00" and hold more than it.
bool CfIsBinaryPropertyList(const uint8_t* data, std::size_t size);

// The root object, or an empty reference when the bytes are no valid binary property list
// (then *error, when given, says why).
CfRef CfParseBinaryPropertyList(const uint8_t* data, std::size_t size, bool mutableLeaves,
                                std::string* error = nullptr);
