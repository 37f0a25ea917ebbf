// Fields of protobuf messages (note documents, WeChat contact blobs and session files),
// read through the shared bounds-checked reader: a damaged message yields what came before
// the damage and then nothing, never a read outside its bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "platform/binary/byte_reader.h"

enum ProtobufWireType : std::uint32_t {
    kProtobufVarint = 0,
    kProtobufFixed64 = 1,
    kProtobufLengthDelimited = 2,
    kProtobufFixed32 = 5,
};

struct ProtobufField {
    std::uint64_t number = 0;
    std::uint32_t wireType = 0;
    std::uint64_t value = 0;                // varint and fixed fields
    std::span<const std::uint8_t> payload;  // length-delimited fields
};

// Walks the fields of one message in order.
class ProtobufReader {
public:
    explicit ProtobufReader(std::span<const std::uint8_t> message) : reader_(message) {}

    // The next field; false at the end of the message or at damage (then ok() is false).
    // Groups and unknown wire types count as damage: no message read here has them.
    bool Next(ProtobufField& field);
    bool ok() const { return reader_.ok(); }

private:
    ByteReader reader_;
};

// The payload of the first length-delimited field with the number; nullopt when the
// message has none before its end or its damage.
std::optional<std::span<const std::uint8_t>> FindProtobufField(std::span<const std::uint8_t> message,
                                                                std::uint64_t number);

// Follows nested length-delimited fields, one number per level.
std::optional<std::span<const std::uint8_t>> FindProtobufPath(std::span<const std::uint8_t> message,
                                                               std::initializer_list<std::uint64_t> path);

// The bytes of the field at the path as text; empty when it is missing.
std::string_view ProtobufText(std::span<const std::uint8_t> message, std::initializer_list<std::uint64_t> path);
