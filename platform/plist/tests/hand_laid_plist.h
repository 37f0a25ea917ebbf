// Test side: binary property lists laid out byte by byte ("bplist00", the objects, the
// offset table and the trailer), for damaged and crafted lists no writer would make, and
// the hostile shapes every reader of backup property lists must survive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hand_laid_plist {

using Bytes = std::vector<std::uint8_t>;

struct Trailer {
    std::uint8_t offsetSize = 1;
    std::uint8_t refSize = 1;
    std::uint64_t objectCount = 0;  // 0: the number of objects given
    std::uint64_t topObject = 0;
    std::int64_t tableShift = 0;  // added to the real offset-table position
};

inline void AppendBigEndian(Bytes& out, std::uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline Bytes BinaryPlist(const std::vector<Bytes>& objects, const Trailer& trailer = {})
{
    Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets;
    for (const Bytes& object : objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    const std::uint64_t table = out.size();
    for (const std::uint64_t offset : offsets) AppendBigEndian(out, offset, trailer.offsetSize);
    out.insert(out.end(), 6, 0);
    out.push_back(trailer.offsetSize);
    out.push_back(trailer.refSize);
    AppendBigEndian(out, trailer.objectCount ? trailer.objectCount : objects.size(), 8);
    AppendBigEndian(out, trailer.topObject, 8);
    AppendBigEndian(out, table + static_cast<std::uint64_t>(trailer.tableShift), 8);
    return out;
}

// An array or dictionary header: the count in the low nibble, or as an integer after it.
inline Bytes ContainerHeader(std::uint8_t marker, std::uint64_t count)
{
    if (count < 15) return {static_cast<std::uint8_t>(marker << 4 | count)};
    Bytes out = {static_cast<std::uint8_t>(marker << 4 | 0xF), 0x13};
    AppendBigEndian(out, count, 8);
    return out;
}

// References of refSize bytes each.
inline void AppendReferences(Bytes& out, const std::vector<std::uint64_t>& references, int refSize)
{
    for (const std::uint64_t reference : references) AppendBigEndian(out, reference, refSize);
}

inline Bytes AsciiString(const std::string& text)
{
    Bytes out = ContainerHeader(0x5, text.size());
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

inline Bytes Data(const Bytes& bytes)
{
    Bytes out = ContainerHeader(0x4, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// A dictionary of the given entries plus "Chain": `levels` arrays that each hold the next
// one twice, ending in true. Each level doubles what the list expands to, so 26 levels
// stand for 2^27 nodes in a list of a few hundred bytes.
struct Entry {
    std::string key;
    Bytes value;  // one object, laid out
};
inline Bytes DictionaryWithChain(const std::vector<Entry>& entries, int levels)
{
    // Objects: 0 the dictionary, then keys, values, the chain's arrays and true.
    const std::uint64_t count = 1 + 2 * (entries.size() + 1) + static_cast<std::uint64_t>(levels) + 1;
    const int refSize = count > 0xFF ? 2 : 1;
    const std::uint64_t firstKey = 1;
    const std::uint64_t firstValue = firstKey + entries.size() + 1;
    const std::uint64_t firstArray = firstValue + entries.size();
    std::vector<Bytes> objects;
    Bytes dictionary = ContainerHeader(0xD, entries.size() + 1);
    std::vector<std::uint64_t> keys;
    std::vector<std::uint64_t> values;
    for (std::uint64_t i = 0; i <= entries.size(); ++i) {
        keys.push_back(firstKey + i);
        values.push_back(i < entries.size() ? firstValue + i : firstArray);
    }
    AppendReferences(dictionary, keys, refSize);
    AppendReferences(dictionary, values, refSize);
    objects.push_back(dictionary);
    for (const Entry& entry : entries) objects.push_back(AsciiString(entry.key));
    objects.push_back(AsciiString("Chain"));
    for (const Entry& entry : entries) objects.push_back(entry.value);
    for (int level = 0; level < levels; ++level) {
        Bytes array = ContainerHeader(0xA, 2);
        const std::uint64_t next = firstArray + static_cast<std::uint64_t>(level) + 1;
        AppendReferences(array, {next, next}, refSize);
        objects.push_back(array);
    }
    objects.push_back({0x09});
    return BinaryPlist(objects, {.offsetSize = 2, .refSize = static_cast<std::uint8_t>(refSize)});
}

// `depth` arrays (marker 0xA) or dictionaries (0xD, under the key "k") each holding the
// next, the innermost empty: a nesting that a recursive reader follows to its stack's end.
inline Bytes Nested(std::uint8_t marker, int depth)
{
    const int refSize = 4;
    std::vector<Bytes> objects;
    const auto key = static_cast<std::uint64_t>(depth) + 1;  // the one key string, last
    for (int level = 0; level < depth; ++level) {
        const bool last = level == depth - 1;
        Bytes container = ContainerHeader(marker, last ? 0 : 1);
        if (!last && marker == 0xD) AppendReferences(container, {key}, refSize);
        if (!last) AppendReferences(container, {static_cast<std::uint64_t>(level) + 1}, refSize);
        objects.push_back(container);
    }
    objects.push_back({0x09});
    objects.push_back(AsciiString("k"));
    return BinaryPlist(objects, {.offsetSize = 4, .refSize = static_cast<std::uint8_t>(refSize)});
}

}  // namespace hand_laid_plist
