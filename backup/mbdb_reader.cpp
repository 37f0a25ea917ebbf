#include "backup/mbdb_reader.h"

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
    : data_(data), size_(size), position_(size < kMbdbHeaderSize ? size : kMbdbHeaderSize)
{
}

std::string_view MbdbReader::ReadString()
{
    if (size_ - position_ < 2) return {};
    const auto length = static_cast<uint16_t>(ReadNumber(2));
    if (length == kEmptyStringLength || length > size_ - position_) return {};
    const std::string_view text(reinterpret_cast<const char*>(data_ + position_), length);
    position_ += length;
    return text;
}

uint64_t MbdbReader::ReadNumber(unsigned width)
{
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) value = (value << 8) | data_[position_ + i];
    position_ += width;
    return value;
}

MbdbStep MbdbReader::Next(MbdbRecord& record)
{
    if (position_ >= size_) return MbdbStep::End;
    const std::size_t start = position_;
    std::string_view strings[kStringsBeforeFixedPart];
    for (std::string_view& text : strings) text = ReadString();
    if (size_ - position_ < kFixedPartSize) {
        position_ = start;
        return MbdbStep::Truncated;
    }
    record.domain = strings[0];
    record.relativePath = strings[1];
    ReadNumber(2);   // mode
    ReadNumber(8);   // inode number
    ReadNumber(4);   // user id
    ReadNumber(4);   // group id
    record.firstTime = static_cast<uint32_t>(ReadNumber(4));
    record.secondTime = static_cast<uint32_t>(ReadNumber(4));
    record.thirdTime = static_cast<uint32_t>(ReadNumber(4));
    record.size = ReadNumber(8);
    ReadNumber(1);  // protection class
    const auto propertyCount = static_cast<unsigned>(ReadNumber(1));
    for (unsigned i = 0; i < propertyCount; ++i) {
        ReadString();  // name
        ReadString();  // value
    }
    return MbdbStep::Record;
}
