// Typed look-ups in parsed property lists for the program's own readers. Each answers
// "nothing" for a missing value, a container of another kind or a value of another kind.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/plist/cf_object.h"

// The value under the key of a dictionary, or null.
const CfObject* CfLookUp(const CfObject* dictionary, std::string_view key);
const CfDictionary* CfDictionaryValue(const CfObject* dictionary, std::string_view key);
const CfArray* CfArrayValue(const CfObject* dictionary, std::string_view key);
std::optional<bool> CfBooleanValue(const CfObject* dictionary, std::string_view key);
// An integer that is not negative.
std::optional<std::uint64_t> CfUnsignedValue(const CfObject* dictionary, std::string_view key);
std::optional<std::string_view> CfStringValue(const CfObject* dictionary, std::string_view key);
// Empty for a missing value too: callers that need to tell an empty one use CfLookUp.
std::span<const std::uint8_t> CfDataValue(const CfObject* dictionary, std::string_view key);
std::span<const std::uint8_t> CfDataBytes(const CfObject* data);
// A keyed archive's reference: a UID, or its XML spelling, a dictionary whose one key is
// "CF$UID".
std::optional<std::uint64_t> CfUidValue(const CfObject* dictionary, std::string_view key);
// The array's element, or null past its end.
const CfObject* CfArrayItem(const CfObject* array, std::uint64_t index);
