/*
 * Decodes SQLite record values: a serial type plus exactly its body bytes becomes a RecordValue,
 * with integers and reals read big-endian, blobs copied and texts checked and converted to UTF-8.
 * DecodeTextStart handles texts whose end was overwritten by measuring the prefix of whole
 * characters and decoding that prefix as a shorter text through DecodeRecordValue.
 */
#include "scan/scanmanager/recovery/sqlite_record.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "platform/text/utf.h"

namespace {

constexpr std::size_t kMaxVarintBytes = 9;
constexpr std::uint64_t kFirstBlobType = 12;
constexpr std::uint64_t kFirstTextType = 13;

// Reads one to eight bytes as two's complement; starting from all ones when the top bit is set
// sign-extends short values, so {0xFF, 0xFE} gives -2, while with eight bytes the starting value
// is shifted out entirely. Needs at least one byte.
std::int64_t SignedBigEndian(std::span<const std::uint8_t> bytes)
{
    std::uint64_t value = (bytes[0] & 0x80) ? ~std::uint64_t{0} : 0;  // sign-extended
    for (const std::uint8_t byte : bytes) value = value << 8 | byte;
    return static_cast<std::int64_t>(value);
}

// False on an odd byte count or an unpaired surrogate. A pair combines as 0x10000 + (high -
// 0xD800) * 1024 + (low - 0xDC00): D83D DE00 gives 0x1F600.
bool DecodeUtf16(std::span<const std::uint8_t> bytes, bool bigEndian, std::string& utf8)
{
    if (bytes.size() % 2 != 0) return false;
    utf8.clear();
    utf8.reserve(bytes.size());
    const auto unitAt = [&](std::size_t i) -> char16_t {
        return bigEndian ? static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1])
                         : static_cast<char16_t>(bytes[i + 1] << 8 | bytes[i]);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const char16_t unit = unitAt(i);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low surrogate alone
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return false;
            const char16_t low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            AppendUtf8(utf8, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{low} - 0xDC00));
            i += 2;
        } else {
            AppendUtf8(utf8, unit);
        }
    }
    return true;
}

}  // namespace

// A value with any of its top eight bits set needs the ninth byte, which carries eight bits;
// otherwise one byte per seven-bit group: 127 takes 1, 128 takes 2.
std::size_t SqliteVarintLength(std::uint64_t value)
{
    if (value >> 56) return kMaxVarintBytes;
    std::size_t length = 1;
    while (value >>= 7) ++length;
    return length;
}

bool DecodeRecordValue(std::uint64_t serialType, std::span<const std::uint8_t> bytes, TextEncoding encoding,
                       RecordValue& value)
{
    // Fails for the reserved types 10 and 11, and for bytes of another length than the type
    // announces.
    const auto length = SerialTypeLength(serialType);
    if (!length || *length != bytes.size()) return false;
    value.Clear();
    switch (serialType) {
    case 0:
        return true;
    case 1: case 2: case 3: case 4: case 5: case 6:
        value.kind = RecordValue::Integer;
        value.integer = SignedBigEndian(bytes);
        return true;
    case 7:
        value.kind = RecordValue::Real;
        value.real = std::bit_cast<double>(static_cast<std::uint64_t>(SignedBigEndian(bytes)));
        return true;
    case 8: case 9:
        value.kind = RecordValue::Integer;
        // Types 8 and 9 are the constants 0 and 1, held in the header with no body bytes.
        value.integer = serialType == 9;
        return true;
    default:
        break;
    }
    const auto* chars = reinterpret_cast<const char*>(bytes.data());
    if (serialType % 2 == 0) {
        value.kind = RecordValue::Blob;
        value.bytes.assign(chars, bytes.size());
        return true;
    }
    value.kind = RecordValue::Text;
    if (encoding == TextEncoding::Utf8) {
        if (!IsValidUtf8(std::string_view(chars, bytes.size()))) return false;
        value.bytes.assign(chars, bytes.size());
        return true;
    }
    return DecodeUtf16(bytes, encoding == TextEncoding::Utf16be, value.bytes);
}

bool DecodeTextStart(std::span<const std::uint8_t> bytes, TextEncoding encoding, RecordValue& value)
{
    // whole counts the leading bytes of complete characters; the loops' increment sets it only
    // after a character is accepted, so a break leaves it at the last good boundary.
    std::size_t whole = 0;
    if (encoding == TextEncoding::Utf8) {
        for (std::size_t at = 0; at < bytes.size(); whole = at) {
            const std::uint8_t lead = bytes[at];
            const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (lead == 0 || at + length > bytes.size() ||
                !IsValidUtf8({reinterpret_cast<const char*>(bytes.data()) + at, length})) {
                break;
            }
            at += length;
        }
    } else {
        const bool bigEndian = encoding == TextEncoding::Utf16be;
        const auto unitAt = [&](std::size_t i) {
            return bigEndian ? bytes[i] << 8 | bytes[i + 1] : bytes[i + 1] << 8 | bytes[i];
        };
        for (std::size_t at = 0; at + 2 <= bytes.size(); whole = at) {
            const int unit = unitAt(at);
            const bool high = unit >= 0xD800 && unit <= 0xDBFF;
            if (unit == 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) break;
            if (high && (at + 4 > bytes.size() || unitAt(at + 2) < 0xDC00 || unitAt(at + 2) > 0xDFFF)) break;
            at += high ? 4 : 2;
        }
    }
    // 2 * whole + 13 is the text serial type of whole bytes: whole = 5 gives 23, whose length (23
    // - 12) / 2 is 5. whole may be 0, which decodes as an empty text.
    return DecodeRecordValue(2 * whole + kFirstTextType, bytes.first(whole), encoding, value);
}
