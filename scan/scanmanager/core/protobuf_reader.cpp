/*
 * Decodes protobuf wire format over a ByteReader: Next reads one key and its value.
 * FindProtobufField scans a message's fields with it, and FindProtobufPath descends one
 * length-delimited payload per path number. A search stops at the first field that fails to read.
 */
#include "scan/scanmanager/core/protobuf_reader.h"

bool ProtobufReader::Next(ProtobufField& field)
{
    if (reader_.AtEnd()) return false;
    const std::uint64_t key = reader_.Varint();
    field = ProtobufField{};
    // The key holds the field number above three wire-type bits: key 18 (0x12) is field 2, wire
    // type 2.
    field.number = key >> 3;
    field.wireType = static_cast<std::uint32_t>(key & 7);
    switch (field.wireType) {
    case kProtobufVarint:
        field.value = reader_.Varint();
        break;
    case kProtobufFixed64: {
        const std::uint64_t low = reader_.U32Le();
        // Little-endian: the first 32 bits read are the low half.
        field.value = low | static_cast<std::uint64_t>(reader_.U32Le()) << 32;
        break;
    }
    case kProtobufFixed32:
        field.value = reader_.U32Le();
        break;
    case kProtobufLengthDelimited: {
        const std::uint64_t length = reader_.Varint();
        // A length beyond the remaining bytes marks damage rather than giving a short payload.
        if (length > reader_.Remaining()) reader_.Fail();
        field.payload = reader_.Bytes(length);
        break;
    }
    default:
        // Wire types 3 and 4 (groups), 6 and 7 fail the reader.
        reader_.Fail();
    }
    return reader_.ok();
}

std::optional<std::span<const std::uint8_t>> FindProtobufField(std::span<const std::uint8_t> message,
                                                                std::uint64_t number)
{
    ProtobufReader reader(message);
    ProtobufField field;
    while (reader.Next(field)) {
        // A field with this number but another wire type is skipped, not matched.
        if (field.number == number && field.wireType == kProtobufLengthDelimited) return field.payload;
    }
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> FindProtobufPath(std::span<const std::uint8_t> message,
                                                               std::initializer_list<std::uint64_t> path)
{
    std::span<const std::uint8_t> current = message;
    for (const std::uint64_t number : path) {
        const auto field = FindProtobufField(current, number);
        if (!field) return std::nullopt;
        current = *field;
    }
    return current;
}

std::string_view ProtobufText(std::span<const std::uint8_t> message, std::initializer_list<std::uint64_t> path)
{
    const auto field = FindProtobufPath(message, path);
    // An empty field reads the same as a missing one.
    if (!field || field->empty()) return {};
    return {reinterpret_cast<const char*>(field->data()), field->size()};
}
