// Reader of "Manifest.mbdb", the big-endian record file of backups before iOS 10, walked in
// place over the whole file in memory. Every read is checked against the end of the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/binary/byte_reader.h"

// Largest Manifest.mbdb read into memory; real ones of large devices stay in the tens of
// megabytes, so anything bigger is not a manifest worth loading.
constexpr std::size_t kMaxManifestMbdbBytes = std::size_t{1} << 30;

// "mbdb" and the format version 05 00.
constexpr std::size_t kMbdbHeaderSize = 6;

// True when the data begins with the header of the only format version read.
bool IsMbdbHeader(const uint8_t* data, std::size_t size);

// The fields of one record that the manifest reader keeps; the texts point into the data.
struct MbdbRecord {
    std::string_view domain;
    std::string_view relativePath;
    uint32_t firstTime = 0;   // last modification
    uint32_t secondTime = 0;  // last status change
    uint32_t thirdTime = 0;   // birth
    uint64_t size = 0;
};

enum class MbdbStep {
    Record,     // a record was read
    End,        // the data ends where the next record would begin
    Truncated,  // the record's fixed part runs past the end; Position() is where it began
};

class MbdbReader {
public:
    // The data must begin with the header (IsMbdbHeader); records start after it.
    MbdbReader(const uint8_t* data, std::size_t size);

    MbdbStep Next(MbdbRecord& record);
    // Offset of the next record (or of the truncated one).
    std::size_t Position() const { return reader_.Position(); }
    std::size_t Size() const { return reader_.Size(); }

private:
    // A u16 length and that many bytes; 0xFFFF is the empty string. Text running past the end
    // reads as empty with the position after the length; with fewer than 2 bytes left the
    // string is empty and the position stays.
    std::string_view ReadString();

    ByteReader reader_;
};
