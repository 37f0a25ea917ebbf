/*
 * Parses a binary property list ("bplist00") into the CfObject tree. CfParseBinaryPropertyList
 * runs a one-shot BinaryPlistReader: ReadTrailer checks the header and the 32-byte trailer, then
 * Object starts from the top object's index. Each index is looked up in the offset table, decoded
 * by the high nibble of its marker byte, and arrays and dictionaries recurse through it. Every
 * read goes through CfByteRange, so a read past the end becomes a null result. Objects referenced
 * more than once are converted once and shared, reference cycles and deep nesting are rejected,
 * and any failure makes the whole list null.
 */
#include "platform/corefoundation/cf_binary_plist.h"

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/corefoundation/cf_byte_range.h"
#include "platform/corefoundation/cf_limits.h"
#include "platform/corefoundation/cf_text.h"

namespace {

constexpr char kMagic[] = "bplist00";
// sizeof counts the literal's terminating zero, so the header is just the eight magic bytes; the
// trailer is 6 skipped bytes, two width bytes and three 8-byte fields.
constexpr std::size_t kHeaderSize = sizeof kMagic - 1;
constexpr std::size_t kTrailerSize = 32;

// Object markers: the high nibble of an object's first byte.
enum Marker : uint8_t {
    kMarkerSimple = 0x0,  // false (0x08) and true (0x09)
    kMarkerInteger = 0x1,
    kMarkerReal = 0x2,
    kMarkerDate = 0x3,
    kMarkerData = 0x4,
    kMarkerAsciiString = 0x5,
    kMarkerUtf16String = 0x6,
    kMarkerUid = 0x8,
    kMarkerArray = 0xA,
    kMarkerDictionary = 0xD,
};
constexpr uint8_t kSimpleFalse = 0x8;
constexpr uint8_t kSimpleTrue = 0x9;
constexpr uint8_t kLengthFollows = 0xF;  // the low nibble that says "an integer follows"

// converted_ keeps one reference to every decoded object until the reader is destroyed; after that
// only the returned tree holds them.
class BinaryPlistReader {
public:
    BinaryPlistReader(const uint8_t* data, std::size_t size, bool mutableLeaves)
        : bytes_(data, size), mutableLeaves_(mutableLeaves)
    {
    }

    CfRef Parse()
    {
        // Decode and References use offsetSize_ and refSize_ as read widths and as divisors, so
        // the trailer must be checked before any object is read.
        if (!ReadTrailer()) return {};
        return Object(topObject_, 0);
    }

private:
    bool ReadTrailer()
    {
        const std::size_t size = bytes_.Size();
        // A list needs at least 8 + 32 = 40 bytes.
        if (size < kHeaderSize + kTrailerSize) return false;
        CfByteRange magic = bytes_.At(0);
        const uint8_t* header = magic.Bytes(kHeaderSize);
        if (!header || std::memcmp(header, kMagic, kHeaderSize) != 0) return false;
        CfByteRange trailer = bytes_.At(size - kTrailerSize);
        trailer.Bytes(6);  // unused, sort version
        // After the skipped bytes come the offset width, the reference width, then the big-endian
        // object count, top object index and offset-table position.
        offsetSize_ = trailer.Byte();
        refSize_ = trailer.Byte();
        objectCount_ = trailer.BigEndian(8);
        topObject_ = trailer.BigEndian(8);
        offsetTable_ = trailer.BigEndian(8);
        if (!trailer.ok() || offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) {
            return false;
        }
        const std::size_t tableEnd = size - kTrailerSize;
        // The offset table must lie between header and trailer and hold objectCount_ entries; e.g.
        // size 100 gives tableEnd 68, and a table at 60 with offsetSize_ 2 allows at most 4
        // objects.
        return offsetTable_ >= kHeaderSize && offsetTable_ <= tableEnd && objectCount_ > 0 &&
               objectCount_ <= (tableEnd - offsetTable_) / offsetSize_ && topObject_ < objectCount_;
    }

    // The object of the index: converted once, shared afterwards.
    CfRef Object(uint64_t index, int depth)
    {
        // depth is 0 for the top object and grows by one per container level.
        if (index >= objectCount_ || depth > kMaxPropertyListDepth) return {};
        if (const auto done = converted_.find(index); done != converted_.end()) {
            // The cache keeps its own reference, so each caller gets a further retained reference
            // to the same object.
            done->second.Get()->Retain();
            return CfRef(done->second.Get());
        }
        // inProgress_ holds the indices on the current recursion path; an array at index 2 listing
        // index 2 as an element fails here.
        if (!inProgress_.insert(index).second) return {};  // a cycle
        CfRef object = Decode(index, depth);
        // Erased before caching, so a later sibling reference to the same index is served from
        // converted_ instead of being taken for a cycle.
        inProgress_.erase(index);
        if (!object.Get()) return {};
        // One reference goes to the cache and the one in object to the caller.
        object.Get()->Retain();
        converted_.emplace(index, CfRef(object.Get()));
        return object;
    }

    // Element count or byte length of an object: the low nibble, or an integer after it.
    bool Length(CfByteRange& r, uint8_t info, uint64_t& length)
    {
        // A low nibble below 15 is the length itself; 0x53 is a three-byte ASCII string.
        length = info;
        if (info == kLengthFollows) {
            const uint8_t marker = r.Byte();
            const unsigned exponent = marker & 0xF;
            // The length must be an integer object of 1, 2, 4 or 8 bytes; marker 0x11 means a
            // two-byte big-endian length follows.
            if ((marker >> 4) != kMarkerInteger || exponent > 3) return false;
            length = r.BigEndian(1u << exponent);
        }
        // No object can be longer than the whole input, and the cap keeps length * 2 and the
        // reference counts below overflow later.
        return r.ok() && length <= bytes_.Size();
    }

    CfRef Decode(uint64_t index, int depth)
    {
        // Object has checked index < objectCount_, and ReadTrailer made that many entries fit, so
        // this entry lies inside the table.
        CfByteRange table = bytes_.At(offsetTable_ + index * offsetSize_);
        const uint64_t offset = table.BigEndian(offsetSize_);
        // Objects lie between the header and the offset table; an offset into the table or trailer
        // is rejected.
        if (!table.ok() || offset < kHeaderSize || offset >= offsetTable_) return {};
        CfByteRange r = bytes_.At(offset);
        const uint8_t marker = r.Byte();
        const uint8_t info = marker & 0xF;
        CfRef object;
        switch (marker >> 4) {
            case kMarkerSimple:
                // Any other simple value leaves object null, so the index fails to decode.
                if (info == kSimpleFalse) object = CfRef(CfFalse());
                if (info == kSimpleTrue) object = CfRef(CfTrue());
                break;
            case kMarkerInteger:
                object = Integer(r, info);
                break;
            case kMarkerReal:
                object = Real(r, info);
                break;
            case kMarkerDate:
                // Only the 8-byte form is accepted: the bits of a big-endian double.
                if (info == 3) object = CfRef(new CfDate(std::bit_cast<double>(r.BigEndian(8))));
                break;
            case kMarkerData:
                object = Data(r, info);
                break;
            case kMarkerAsciiString:
            case kMarkerUtf16String:
                object = String(r, marker >> 4, info);
                break;
            case kMarkerUid:
                // One to eight bytes of value.
                if (info < 8) object = CfRef(new CfKeyedArchiveUid(r.BigEndian(info + 1u)));
                break;
            case kMarkerArray:
                object = Array(r, info, depth);
                break;
            case kMarkerDictionary:
                object = Dictionary(r, info, depth);
                break;
            default:
                break;
        }
        // A read past the end in any branch drops whatever object was built.
        return r.ok() ? std::move(object) : CfRef();
    }

    CfRef Integer(CfByteRange& r, uint8_t info)
    {
        // info 0 to 3 select 1, 2, 4 or 8 bytes; 4 is a 16-byte value.
        if (info > 4) return {};
        // Skips the first 8 of the 16 bytes, so the low 8 are read below.
        if (info == 4) r.Bytes(8);  // 128-bit: the high half is dropped
        const unsigned width = info == 4 ? 8 : 1u << info;
        const uint64_t value = r.BigEndian(width);
        // Up to four bytes the value is unsigned; eight bytes are two's complement.
        return CfRef(new CfNumber(static_cast<int64_t>(value)));
    }

    // Four-byte float or eight-byte double.
    CfRef Real(CfByteRange& r, uint8_t info)
    {
        // info 2 is a four-byte float widened to double, info 3 an eight-byte double; other widths
        // give null.
        if (info == 2) {
            const auto bits = static_cast<uint32_t>(r.BigEndian(4));
            return CfRef(new CfNumber(static_cast<double>(std::bit_cast<float>(bits))));
        }
        if (info == 3) return CfRef(new CfNumber(std::bit_cast<double>(r.BigEndian(8))));
        return {};
    }

    CfRef Data(CfByteRange& r, uint8_t info)
    {
        uint64_t length = 0;
        if (!Length(r, info, length)) return {};
        const uint8_t* bytes = r.Bytes(length);
        if (!bytes) return {};
        // The bytes are copied and made mutable only when the caller asked for mutable leaves;
        // capacity 0 leaves growth unbounded.
        return CfRef(new CfData(std::vector<uint8_t>(bytes, bytes + length), mutableLeaves_, 0));
    }

    CfRef String(CfByteRange& r, uint8_t kind, uint8_t info)
    {
        uint64_t length = 0;
        if (!Length(r, info, length)) return {};
        // ASCII-marked bytes can hold any value, so they pass through CfRepairUtf8 before reaching
        // CfString, whose text must be well-formed UTF-8.
        if (kind == kMarkerAsciiString) {
            const uint8_t* bytes = r.Bytes(length);
            if (!bytes) return {};
            return CfRef(new CfString(
                CfRepairUtf8(std::string_view(reinterpret_cast<const char*>(bytes), length)),
                false));
        }
        const uint8_t* bytes = r.Bytes(length * 2);  // length <= size, so no overflow
        if (!bytes) return {};
        // length counts big-endian UTF-16 units of two bytes each; bytes 00 41 give u'A'.
        std::u16string units(length, u'\0');
        for (uint64_t i = 0; i < length; ++i) {
            units[i] = static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
        }
        return CfRef(new CfString(CfUtf16ToUtf8(units), false));
    }

    // The object references of a container: count of them, each refSize_ bytes.
    bool References(CfByteRange& r, uint64_t count, std::vector<uint64_t>& refs)
    {
        // Checked before resize, so a claimed count can never allocate more entries than the input
        // could hold at refSize_ bytes each.
        if (count > bytes_.Size() / refSize_) return false;
        refs.resize(count);
        for (uint64_t& ref : refs) ref = r.BigEndian(refSize_);
        return r.ok();
    }

    CfRef Array(CfByteRange& r, uint8_t info, int depth)
    {
        uint64_t count = 0;
        std::vector<uint64_t> refs;
        if (!Length(r, info, count) || !References(r, count, refs)) return {};
        auto array = std::make_unique<CfArray>();
        array->items.reserve(count);
        for (const uint64_t ref : refs) {
            CfRef item = Object(ref, depth + 1);
            // One failed element fails the array; the unique_ptr then frees the partial array and
            // the references it holds.
            if (!item.Get()) return {};
            array->items.push_back(std::move(item));
        }
        return CfRef(array.release());
    }

    CfRef Dictionary(CfByteRange& r, uint8_t info, int depth)
    {
        uint64_t count = 0;
        std::vector<uint64_t> keys;
        std::vector<uint64_t> values;
        // A dictionary stores count key references followed by count value references.
        if (!Length(r, info, count) || !References(r, count, keys) ||
            !References(r, count, values)) {
            return {};
        }
        auto dictionary = std::make_unique<CfDictionary>();
        for (uint64_t i = 0; i < count; ++i) {
            const CfRef key = Object(keys[i], depth + 1);
            // Keys must decode as strings; a number or data key fails the whole dictionary.
            const auto* name = AsKind<CfString>(key.Get(), CfKind::String);
            CfRef value = Object(values[i], depth + 1);
            if (!name || !value.Get()) return {};
            // A repeated key keeps the value of its last occurrence.
            dictionary->entries.insert_or_assign(name->utf8, std::move(value));
        }
        return CfRef(dictionary.release());
    }

    CfByteRange bytes_;
    const bool mutableLeaves_;
    // Set by ReadTrailer to 1 to 8 bytes.
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    uint64_t objectCount_ = 0;
    uint64_t topObject_ = 0;
    uint64_t offsetTable_ = 0;
    std::unordered_map<uint64_t, CfRef> converted_;
    std::unordered_set<uint64_t> inProgress_;
};

}  // namespace

bool CfIsBinaryPropertyList(const uint8_t* data, std::size_t size)
{
    // Only the magic is checked here; the trailer and objects are checked when parsing. Exactly
    // eight bytes do not count.
    return size > kHeaderSize && std::memcmp(data, kMagic, kHeaderSize) == 0;
}

CfRef CfParseBinaryPropertyList(const uint8_t* data, std::size_t size, bool mutableLeaves)
{
    // The reader is a temporary, so its cache references are dropped on return.
    return BinaryPlistReader(data, size, mutableLeaves).Parse();
}
