/*
 * Converts between bytes and standard base64 text. Decoding looks up each character in kIndexOf, a
 * 256-entry table built at compile time from the alphabet. It collects four 6-bit indices and lets
 * AppendGroup unpack them into bytes. Encoding packs up to three bytes into 24 bits and picks four
 * alphabet characters from them.
 */
#include "foundation/text/base64.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64Pad = '=';
constexpr std::uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeIndexTable()
{
    std::array<std::uint8_t, 256> table{};
    // Every byte outside the alphabet, "=" included, maps to 0xFF, which no 6-bit index can equal.
    table.fill(kNotInAlphabet);
    for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i)
        table[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}

constexpr std::array<std::uint8_t, 256> kIndexOf = MakeIndexTable();

// Appends the first `bytes` (1 to 3) of the three bytes that four 6-bit indices give.
void AppendGroup(std::string& out, const std::array<std::uint8_t, 4>& index, int bytes)
{
    const std::uint32_t bits = (std::uint32_t{index[0]} << 18) | (std::uint32_t{index[1]} << 12) |
                               (std::uint32_t{index[2]} << 6) | index[3];
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((bits >> (16 - 8 * i)) & 0xFF));
}

}  // namespace

std::string Base64Decode(const std::string& text)
{
    std::string out;
    // Room for the full groups plus the at most two bytes a leftover can give.
    out.reserve(text.size() / 4 * 3 + 2);
    std::array<std::uint8_t, 4> index{};
    int collected = 0;
    for (const char c : text) {
        if (c == kBase64Pad) break;
        const std::uint8_t value = kIndexOf[static_cast<unsigned char>(c)];
        if (value == kNotInAlphabet) break;
        index[collected++] = value;
        if (collected == 4) {
            AppendGroup(out, index, 3);
            collected = 0;
        }
    }
    // Missing indices count as zero, and k leftover characters give k - 1 bytes: "TWE" (19, 22, 4)
    // gives "Ma".
    if (collected > 1) {
        for (int i = collected; i < 4; ++i) index[i] = 0;
        AppendGroup(out, index, collected - 1);
    }
    return out;
}

std::string Base64Encode(const void* bytes, std::size_t count)
{
    std::string out;
    if (bytes == nullptr || count == 0) return out;
    const auto* in = static_cast<const unsigned char*>(bytes);
    out.reserve((count + 2) / 3 * 4);
    for (std::size_t pos = 0; pos < count; pos += 3) {
        const std::size_t take = count - pos < 3 ? count - pos : 3;
        std::uint32_t bits = std::uint32_t{in[pos]} << 16;
        if (take > 1) bits |= std::uint32_t{in[pos + 1]} << 8;
        if (take > 2) bits |= in[pos + 2];
        for (std::size_t i = 0; i < 4; ++i)
            out.push_back(i <= take ? kBase64Alphabet[(bits >> (18 - 6 * i)) & 0x3F] : kBase64Pad);
    }
    return out;
}
