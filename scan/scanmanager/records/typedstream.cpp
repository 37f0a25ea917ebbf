#include "scan/scanmanager/records/typedstream.h"

#include <string_view>

#include "platform/text/utf.h"
#include "platform/binary/byte_reader.h"
#include "scan/scanmanager/core/scan_limits.h"

namespace {

constexpr std::string_view kHeader{"\x04\x0bstreamtyped", 13};
// The class name as the archive introduces it (length byte first), then the type string
// "+" (a byte run) that precedes the characters.
constexpr std::string_view kStringClass{"\x08NSString", 9};
constexpr std::string_view kByteRunType{"\x84\x01+", 3};
// Tags of the typedstream integer encoding and the end of an object.
constexpr std::uint8_t kTagInt16 = 0x81;
constexpr std::uint8_t kTagInt32 = 0x82;
constexpr std::uint8_t kTagEndOfObject = 0x86;

// A non-negative typedstream integer; nullopt for any tag that is no length.
std::optional<std::size_t> ReadLength(ByteReader& reader)
{
    const std::uint8_t first = reader.U8();
    if (first < 0x80) return first;
    if (first == kTagInt16) return reader.U16Le();
    if (first == kTagInt32) return reader.U32Le();
    return std::nullopt;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<std::string> AttributedBodyText(std::span<const std::uint8_t> blob)
{
    if (blob.size() > scan_limits::kMaxAttributedBodyBytes) return std::nullopt;
    ByteReader reader(blob);
    const auto header = reader.Bytes(kHeader.size());
    if (!reader.ok() || std::string_view(reinterpret_cast<const char*>(header.data()), header.size()) != kHeader) {
        return std::nullopt;
    }
    if (!reader.SkipPast(kStringClass) || !reader.SkipPast(kByteRunType)) return std::nullopt;
    const auto length = ReadLength(reader);
    if (!length || !reader.ok()) return std::nullopt;

    std::string text;
    if (*length <= reader.Remaining()) {
        const auto bytes = reader.Bytes(*length);
        text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    } else {
        // Some archives carry a length beyond the data; the characters then run to the end
        // of the string object, padded with blanks.
        while (!reader.AtEnd() && reader.Peek() != kTagEndOfObject) {
            text.push_back(static_cast<char>(reader.U8()));
        }
        if (reader.AtEnd()) return std::nullopt;
        while (!text.empty() && IsSpace(text.back())) text.pop_back();
    }
    if (text.empty() || !IsValidUtf8(text)) return std::nullopt;
    return text;
}
