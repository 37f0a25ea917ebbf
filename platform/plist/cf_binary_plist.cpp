#include "platform/plist/cf_binary_plist.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/binary/byte_reader.h"
#include "platform/plist/cf_block.h"
#include "platform/plist/cf_limits.h"
#include "platform/plist/cf_text.h"

namespace {

constexpr char kMagic[] = "bplist00";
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

// Bytes of block memory asked for per input byte: a keyed archive's objects, element tables
// and texts take six to seven times its size, and then fit in the block's first chunk.
constexpr std::size_t kBlockBytesPerInputByte = 8;
// Lists of up to this many objects keep their conversion table on the stack.
constexpr std::size_t kInlineObjects = 64;

// What became of each object index: null while not reached, kConverting while its
// conversion runs (reaching it again is a cycle), then its object and the nodes it expands
// to (kMaxPropertyListNodes + 1 at most).
struct Converted {
    CfObject* object = nullptr;
    std::uint64_t nodes = 0;
};

class ConversionTable {
public:
    explicit ConversionTable(std::size_t count)
    {
        if (count > inline_.size()) heap_.resize(count);
        slots_ = count > inline_.size() ? heap_.data() : inline_.data();
    }
    ConversionTable(const ConversionTable&) = delete;
    ConversionTable& operator=(const ConversionTable&) = delete;
    Converted& operator[](uint64_t index) { return slots_[index]; }

private:
    std::array<Converted, kInlineObjects> inline_{};
    std::vector<Converted> heap_;
    Converted* slots_;
};

// Marks an object under conversion; never dereferenced.
CfObject* Converting()
{
    static char mark;
    return reinterpret_cast<CfObject*>(&mark);
}

bool IsAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

class BinaryPlistReader {
public:
    BinaryPlistReader(const uint8_t* data, std::size_t size, bool mutableLeaves)
        : bytes_(std::span<const uint8_t>(data, size)), mutableLeaves_(mutableLeaves)
    {
    }

    CfRef Parse(std::string* error)
    {
        if (!ReadTrailer()) {
            if (error) *error = "no valid binary property list trailer";
            return {};
        }
        CfBlockHold block(CfBlock::Create(bytes_.Size() * kBlockBytesPerInputByte));
        block_ = block.get();
        ConversionTable converted(static_cast<std::size_t>(objectCount_));
        converted_ = &converted;
        CfObject* root = Object(topObject_, 0);
        if (!root && error) {
            *error = tooManyNodes_ ? "expands to more than " + std::to_string(kMaxPropertyListNodes) + " nodes"
                                   : "a damaged, cyclic or too deeply nested object";
        }
        return CfHandOverRoot(std::move(block), root);
    }

private:
    bool ReadTrailer()
    {
        const std::size_t size = bytes_.Size();
        if (size < kHeaderSize + kTrailerSize) return false;
        ByteReader magic = bytes_.At(0);
        const auto header = magic.Bytes(kHeaderSize);
        if (!magic.ok() || std::memcmp(header.data(), kMagic, kHeaderSize) != 0) return false;
        ByteReader trailer = bytes_.At(size - kTrailerSize);
        trailer.Bytes(6);  // unused, sort version
        offsetSize_ = trailer.U8();
        refSize_ = trailer.U8();
        objectCount_ = trailer.UIntOfSize(8);
        topObject_ = trailer.UIntOfSize(8);
        offsetTable_ = trailer.UIntOfSize(8);
        if (!trailer.ok() || offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) {
            return false;
        }
        const std::size_t tableEnd = size - kTrailerSize;
        return offsetTable_ >= kHeaderSize && offsetTable_ <= tableEnd && objectCount_ > 0 &&
               objectCount_ <= (tableEnd - offsetTable_) / offsetSize_ && topObject_ < objectCount_;
    }

    // The object of the index: converted once, shared afterwards; null when it fails.
    // `nodes` grows by what the object expands to.
    CfObject* Object(uint64_t index, int depth, uint64_t& nodes)
    {
        if (index >= objectCount_ || depth > kMaxPropertyListDepth) return nullptr;
        Converted& slot = (*converted_)[index];  // the table never moves: sized before the walk
        if (slot.object == Converting()) return nullptr;  // a cycle
        if (!slot.object) {
            slot.object = Converting();
            uint64_t own = 1;
            slot.object = Decode(index, depth, own);
            slot.nodes = own;
        }
        nodes = std::min(nodes + slot.nodes, kMaxPropertyListNodes + 1);
        if (nodes > kMaxPropertyListNodes) {
            tooManyNodes_ = true;
            return nullptr;
        }
        return slot.object;
    }

    CfObject* Object(uint64_t index, int depth)
    {
        uint64_t nodes = 0;
        return Object(index, depth, nodes);
    }

    // Element count or byte length of an object: the low nibble, or an integer after it.
    bool Length(ByteReader& r, uint8_t info, uint64_t& length)
    {
        length = info;
        if (info == kLengthFollows) {
            const uint8_t marker = r.U8();
            const unsigned exponent = marker & 0xF;
            if ((marker >> 4) != kMarkerInteger || exponent > 3) return false;
            length = r.UIntOfSize(1u << exponent);
        }
        return r.ok() && length <= bytes_.Size();
    }

    // `nodes` grows by the object's children, keys included.
    CfObject* Decode(uint64_t index, int depth, uint64_t& nodes)
    {
        ByteReader table = bytes_.At(offsetTable_ + index * offsetSize_);
        const uint64_t offset = table.UIntOfSize(offsetSize_);
        if (!table.ok() || offset < kHeaderSize || offset >= offsetTable_) return nullptr;
        ByteReader r = bytes_.At(offset);
        const uint8_t marker = r.U8();
        const uint8_t info = marker & 0xF;
        CfObject* object = nullptr;
        switch (marker >> 4) {
            case kMarkerSimple:
                if (info == kSimpleFalse) object = CfFalse();
                if (info == kSimpleTrue) object = CfTrue();
                break;
            case kMarkerInteger:
                object = Integer(r, info);
                break;
            case kMarkerReal:
                object = Real(r, info);
                break;
            case kMarkerDate:
                if (info == 3) object = block_->Make<CfDate>(std::bit_cast<double>(r.UIntOfSize(8)));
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
                if (info < 8) object = block_->Make<CfKeyedArchiveUid>(r.UIntOfSize(info + 1u));
                break;
            case kMarkerArray:
                object = Array(r, info, depth, nodes);
                break;
            case kMarkerDictionary:
                object = Dictionary(r, info, depth, nodes);
                break;
            default:
                break;
        }
        return r.ok() ? object : nullptr;
    }

    CfObject* Integer(ByteReader& r, uint8_t info)
    {
        if (info > 4) return nullptr;
        if (info == 4) r.Bytes(8);  // 128-bit: the high half is dropped
        const unsigned width = info == 4 ? 8 : 1u << info;
        const uint64_t value = r.UIntOfSize(width);
        // Up to four bytes the value is unsigned; eight bytes are two's complement.
        return block_->Make<CfNumber>(static_cast<int64_t>(value));
    }

    // Four-byte float or eight-byte double.
    CfObject* Real(ByteReader& r, uint8_t info)
    {
        if (info == 2) {
            const auto bits = static_cast<uint32_t>(r.UIntOfSize(4));
            return block_->Make<CfNumber>(static_cast<double>(std::bit_cast<float>(bits)));
        }
        if (info == 3) return block_->Make<CfNumber>(std::bit_cast<double>(r.UIntOfSize(8)));
        return nullptr;
    }

    CfObject* Data(ByteReader& r, uint8_t info)
    {
        uint64_t length = 0;
        if (!Length(r, info, length)) return nullptr;
        const auto bytes = r.Bytes(length);
        if (!r.ok()) return nullptr;
        return block_->Make<CfData>(std::vector<uint8_t>(bytes.begin(), bytes.end()), mutableLeaves_, 0);
    }

    CfObject* String(ByteReader& r, uint8_t kind, uint8_t info)
    {
        uint64_t length = 0;
        if (!Length(r, info, length)) return nullptr;
        if (kind == kMarkerAsciiString) {
            const auto bytes = r.Bytes(length);
            if (!r.ok()) return nullptr;
            const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            // ASCII is well-formed UTF-8 as it stands; other bytes are repaired first.
            return IsAscii(text) ? block_->MakeString(text) : block_->MakeString(CfRepairUtf8(text));
        }
        const auto bytes = r.Bytes(length * 2);  // length <= size, so no overflow
        if (!r.ok()) return nullptr;
        std::u16string units(length, u'\0');
        for (uint64_t i = 0; i < length; ++i) {
            units[i] = static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
        }
        return block_->MakeString(CfUtf16ToUtf8(units));
    }

    // A reader over the count object references that follow, refSize_ bytes each.
    bool References(ByteReader& r, uint64_t count, ByteReader& refs)
    {
        refs = ByteReader(r.Bytes(count * refSize_));  // count <= size, so no overflow
        return r.ok();
    }

    CfObject* Array(ByteReader& r, uint8_t info, int depth, uint64_t& nodes)
    {
        uint64_t count = 0;
        ByteReader refs;
        if (!Length(r, info, count) || !References(r, count, refs)) return nullptr;
        const std::span<CfObject*> items = block_->Table<CfObject*>(count);
        for (CfObject*& item : items) {
            item = Object(refs.UIntOfSize(refSize_), depth + 1, nodes);
            if (!item) return nullptr;
        }
        return block_->Make<CfArray>(items);
    }

    CfObject* Dictionary(ByteReader& r, uint8_t info, int depth, uint64_t& nodes)
    {
        uint64_t count = 0;
        ByteReader keys;
        ByteReader values;
        if (!Length(r, info, count) || !References(r, count, keys) ||
            !References(r, count, values)) {
            return nullptr;
        }
        const std::span<CfDictionaryEntry> entries = block_->Table<CfDictionaryEntry>(count);
        for (CfDictionaryEntry& entry : entries) {
            const auto* name =
                AsKind<CfString>(Object(keys.UIntOfSize(refSize_), depth + 1, nodes), CfKind::String);
            CfObject* value = Object(values.UIntOfSize(refSize_), depth + 1, nodes);
            if (!name || !value) return nullptr;
            entry = {name->utf8, value};
        }
        return block_->MakeDictionary(entries);
    }

    ByteReader bytes_;
    const bool mutableLeaves_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    uint64_t objectCount_ = 0;
    uint64_t topObject_ = 0;
    uint64_t offsetTable_ = 0;
    CfBlock* block_ = nullptr;               // the list's memory, during Parse
    ConversionTable* converted_ = nullptr;  // during Parse
    bool tooManyNodes_ = false;
};

}  // namespace

bool CfIsBinaryPropertyList(const uint8_t* data, std::size_t size)
{
    return size > kHeaderSize && std::memcmp(data, kMagic, kHeaderSize) == 0;
}

CfRef CfParseBinaryPropertyList(const uint8_t* data, std::size_t size, bool mutableLeaves, std::string* error)
{
    return BinaryPlistReader(data, size, mutableLeaves).Parse(error);
}
