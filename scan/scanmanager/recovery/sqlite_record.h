// SQLite's record format, read from bytes of a database page: big-endian varints of one to
// nine bytes, and records made of a header (its own size, then one serial type per column)
// followed by the values.
//
// Index of this file:
// [SECTION] Varints and serial types
// [SECTION] Values
// [SECTION] Record headers
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/binary/byte_reader.h"

// [SECTION] Varints and serial types

// A varint of SQLite's files: seven bits per byte, high groups first, the ninth byte whole.
// Fails the reader when it ends first. (Inline: record headers are read a varint at a time.)
inline std::uint64_t ReadSqliteVarint(ByteReader& reader)
{
    constexpr std::size_t kMaxVarintBytes = 9;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < kMaxVarintBytes - 1; ++i) {
        const std::uint8_t byte = reader.U8();
        value = value << 7 | (byte & 0x7F);
        if ((byte & 0x80) == 0) return reader.ok() ? value : 0;
    }
    value = value << 8 | reader.U8();
    return reader.ok() ? value : 0;
}
// The number of bytes the varint of the value takes (1 to 9).
std::size_t SqliteVarintLength(std::uint64_t value);

// Body bytes of a value of the serial type; nullopt for the reserved types 10 and 11.
inline std::optional<std::uint64_t> SerialTypeLength(std::uint64_t serialType)
{
    constexpr std::uint8_t kFixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (serialType < std::size(kFixed)) return kFixed[serialType];
    if (serialType < 12) return std::nullopt;
    return (serialType - 12) / 2;
}

// The database header's text encoding (offset 56): every text of the file is in it.
enum class TextEncoding : std::uint8_t { Utf8 = 1, Utf16le = 2, Utf16be = 3 };

// [SECTION] Values

struct RecordValue {
    enum Kind : std::uint8_t { Null, Integer, Real, Text, Blob };
    Kind kind = Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;  // a text (always UTF-8 here) or a blob

    // NULL again, keeping the buffer of bytes for the next value read into it.
    void Clear()
    {
        kind = Null;
        integer = 0;
        real = 0;
        bytes.clear();
    }
    bool operator==(const RecordValue&) const = default;
};

// The kind of value a serial type gives, told without reading the value.
inline RecordValue::Kind SerialTypeKind(std::uint64_t serialType)
{
    if (serialType == 0) return RecordValue::Null;
    if (serialType == 7) return RecordValue::Real;
    if (serialType <= 9) return RecordValue::Integer;
    return serialType % 2 == 0 ? RecordValue::Blob : RecordValue::Text;
}

// Decodes the value of the serial type from exactly its body bytes. False when the bytes
// are no such value: a text that is not well-formed in the encoding, a reserved type.
bool DecodeRecordValue(std::uint64_t serialType, std::span<const std::uint8_t> bytes, TextEncoding encoding,
                       RecordValue& value);

// Decodes the first bytes of a text whose end was written over: its whole characters up to
// the first that is none of a text (a NUL, as a free block's header or a later cell's
// varints begin, or bytes of no character), where other bytes took the text's place.
bool DecodeTextStart(std::span<const std::uint8_t> bytes, TextEncoding encoding, RecordValue& value);

// [SECTION] Record headers

struct RecordHeader {
    std::uint64_t headerSize = 0;          // bytes of the header, its size varint included
    std::vector<std::uint64_t> types;      // one serial type per stored column
    std::uint64_t bodySize = 0;            // bytes of all values together
};

// Reads a whole header at the reader's position: its size varint, then the serial types up
// to that size. False when they do not end exactly there, a type is reserved or there are
// more than maxColumns. A record of a known payload size (the cell's) also fails as soon as
// the header and the values it announces pass that size, and `accept(position, type)` may
// refuse a type as it is read: a header of bytes that are no record ends early.
template <class Accept>
bool ReadRecordHeader(ByteReader reader, std::size_t maxColumns, RecordHeader& header, std::uint64_t payloadSize,
                      const Accept& accept)
{
    const std::size_t start = reader.Position();
    header.types.clear();
    header.bodySize = 0;
    header.headerSize = ReadSqliteVarint(reader);
    const std::size_t typesStart = reader.Position();
    if (!reader.ok() || header.headerSize < typesStart - start || header.headerSize > reader.Size() ||
        header.headerSize > payloadSize) {
        return false;
    }
    const std::uint64_t headerEnd = start + header.headerSize;
    const std::uint64_t bodyBound = payloadSize - header.headerSize;
    while (reader.Position() < headerEnd) {
        if (header.types.size() == maxColumns) return false;
        const std::uint64_t type = ReadSqliteVarint(reader);
        const auto length = SerialTypeLength(type);
        if (!reader.ok() || !length || *length > bodyBound - header.bodySize ||
            !accept(header.types.size(), type)) {
            return false;
        }
        header.types.push_back(type);
        header.bodySize += *length;
    }
    return reader.Position() == headerEnd;
}

inline bool ReadRecordHeader(ByteReader reader, std::size_t maxColumns, RecordHeader& header)
{
    return ReadRecordHeader(reader, maxColumns, header, UINT64_MAX, [](std::size_t, std::uint64_t) { return true; });
}
