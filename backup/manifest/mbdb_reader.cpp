#include "backup/manifest/mbdb_reader.h"

#include <cstring>

namespace {

constexpr uint8_t kMbdbMagic[kMbdbHeaderSize] = {'m', 'b', 'd', 'b', 0x05, 0x00};

// Mode, inode number, user and group ids, three times, size, protection class and the
// property count: the part of a record after its five strings.
constexpr std::size_t kFixedPartSize = 40;

// Strings before the fixed part: domain, relative path, link target, data hash, key.
constexpr int kStringsBeforeFixedPart = 5;

constexpr uint16_t kEmptyStringLength = 0xFFFF;

}  // namespace

bool IsMbdbHeader(const uint8_t* data, std::size_t size)
{
    return data && size >= kMbdbHeaderSize && std::memcmp(data, kMbdbMagic, kMbdbHeaderSize) == 0;
}

MbdbReader::MbdbReader(const uint8_t* data, std::size_t size)
    : reader_(ByteReader(std::span<const uint8_t>(data, size)).At(size < kMbdbHeaderSize ? size : kMbdbHeaderSize))
{
}

std::string_view MbdbReader::ReadString()
{
    if (reader_.Remaining() < 2) return {};
    const uint16_t length = reader_.U16();
    if (length == kEmptyStringLength || length > reader_.Remaining()) return {};
    const auto text = reader_.Bytes(length);
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

MbdbStep MbdbReader::Next(MbdbRecord& record)
{
    if (reader_.AtEnd()) return MbdbStep::End;
    const std::size_t start = reader_.Position();
    std::string_view strings[kStringsBeforeFixedPart];
    for (std::string_view& text : strings) text = ReadString();
    if (reader_.Remaining() < kFixedPartSize) {
        reader_ = reader_.At(start);
        return MbdbStep::Truncated;
    }
    record.domain = strings[0];
    record.relativePath = strings[1];
    reader_.Skip(2 + 8 + 4 + 4);  // mode, inode number, user and group ids
    record.firstTime = reader_.U32();
    record.secondTime = reader_.U32();
    record.thirdTime = reader_.U32();
    record.size = reader_.U64();
    reader_.Skip(1);  // protection class
    const unsigned propertyCount = reader_.U8();
    for (unsigned i = 0; i < propertyCount; ++i) {
        ReadString();  // name
        ReadString();  // value
    }
    return MbdbStep::Record;
}
