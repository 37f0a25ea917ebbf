/*
 * Typed getters, all built on CfLookUp, which finds a dictionary's entry, and on AsKind, which
 * gives null for a null object or one of another kind. A mismatch at either step therefore makes
 * the getter return empty.
 */
#include "platform/plist/plist_lookup.h"

const CfObject* CfLookUp(const CfObject* dictionary, std::string_view key)
{
    // A null or non-dictionary argument makes AsKind return null, so the look-up gives null.
    const auto* object = AsKind<const CfDictionary>(dictionary, CfKind::Dictionary);
    return object ? object->Find(key) : nullptr;
}

const CfDictionary* CfDictionaryValue(const CfObject* dictionary, std::string_view key)
{
    return AsKind<const CfDictionary>(CfLookUp(dictionary, key), CfKind::Dictionary);
}

const CfArray* CfArrayValue(const CfObject* dictionary, std::string_view key)
{
    return AsKind<const CfArray>(CfLookUp(dictionary, key), CfKind::Array);
}

std::optional<bool> CfBooleanValue(const CfObject* dictionary, std::string_view key)
{
    const auto* value = AsKind<const CfBoolean>(CfLookUp(dictionary, key), CfKind::Boolean);
    return value ? std::optional<bool>(value->value) : std::nullopt;
}

std::optional<std::uint64_t> CfUnsignedValue(const CfObject* dictionary, std::string_view key)
{
    const auto* value = AsKind<const CfNumber>(CfLookUp(dictionary, key), CfKind::Number);
    // Reals and negatives are refused: <integer>-5</integer> is a Number, yet it gives nullopt
    // here.
    if (!value || value->isReal || value->integer < 0) return std::nullopt;
    return static_cast<std::uint64_t>(value->integer);
}

std::optional<std::string_view> CfStringValue(const CfObject* dictionary, std::string_view key)
{
    const auto* value = AsKind<const CfString>(CfLookUp(dictionary, key), CfKind::String);
    return value ? std::optional<std::string_view>(value->utf8) : std::nullopt;
}

std::span<const std::uint8_t> CfDataBytes(const CfObject* data)
{
    const auto* value = AsKind<const CfData>(data, CfKind::Data);
    // The span points into the object's vector and stays valid only while a reference keeps the
    // object alive.
    return value ? std::span<const std::uint8_t>(value->bytes) : std::span<const std::uint8_t>();
}

std::span<const std::uint8_t> CfDataValue(const CfObject* dictionary, std::string_view key)
{
    return CfDataBytes(CfLookUp(dictionary, key));
}

std::optional<std::uint64_t> CfUidValue(const CfObject* dictionary, std::string_view key)
{
    const CfObject* value = CfLookUp(dictionary, key);
    // Binary lists store a reference as a UID object.
    if (const auto* uid = AsKind<const CfKeyedArchiveUid>(value, CfKind::KeyedArchiveUid)) return uid->value;
    const auto* xmlUid = AsKind<const CfDictionary>(value, CfKind::Dictionary);
    // The XML spelling must be a dictionary with exactly one entry, so a larger dictionary is not
    // read as a reference even when it has "CF$UID". For example, {CF$UID: 3} gives 3.
    if (!xmlUid || xmlUid->entries.size() != 1) return std::nullopt;
    return CfUnsignedValue(xmlUid, "CF$UID");
}

const CfObject* CfArrayItem(const CfObject* array, std::uint64_t index)
{
    const auto* object = AsKind<const CfArray>(array, CfKind::Array);
    // The index is compared as 64 bits before narrowing, so on a 32-bit size_t a huge index cannot
    // wrap into a valid slot.
    return object && index < object->items.size() ? object->items[static_cast<std::size_t>(index)] : nullptr;
}
