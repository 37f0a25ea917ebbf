// Test support: protobuf fields, note documents the way NoteStore writes them, and gzip.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/scanmanager/core/protobuf_test_support.h"

using protobuf_writer::Field;
using protobuf_writer::Varint;
using protobuf_writer::VarintField;

// A note document the way NoteStore writes it: version fields, then the note with its
// text (field 2) followed by formatting runs.
inline std::string NoteDocument(std::string_view text)
{
    const std::string note = Field(2, text) + Field(5, VarintField(1, 4)) + Field(5, VarintField(1, 2));
    const std::string document = VarintField(1, 0) + VarintField(2, 0) + Field(3, note);
    return VarintField(1, 0) + Field(2, document);
}

inline std::vector<std::uint8_t> Gzip(std::string_view data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out(deflateBound(&stream, data.size()) + 32);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}
