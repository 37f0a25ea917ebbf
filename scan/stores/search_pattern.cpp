#include "scan/stores/search_pattern.h"

#include "foundation/text/lower_case.h"
#include "platform/text/utf.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kLastCodePoint = 0x10FFFF;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

unsigned char LeadByte(char32_t c)
{
    std::string encoded;
    AppendUtf8(encoded, c);
    return static_cast<unsigned char>(encoded[0]);
}

}  // namespace

SearchPattern::SearchPattern(std::wstring_view text) : lowered_(LowerCaseText(text))
{
    if (lowered_.empty()) return;
    decodeWhole_ = lowered_.find(static_cast<wchar_t>(kReplacement)) != std::wstring::npos;
    // Every character whose lower case is the first one (for "k" that is "k", "K" and the
    // Kelvin sign): one pass over all of Unicode per search.
    const wchar_t first = lowered_[0];
    for (char32_t c = 0; c <= kLastCodePoint; ++c) {
        if (!IsSurrogate(c) && LowerCaseChar(static_cast<wchar_t>(c)) == first) firstBytes_[LeadByte(c)] = true;
    }
}

bool SearchPattern::FoundIn(const char* field) const
{
    return field != nullptr && FoundIn(std::string_view(field));
}

bool SearchPattern::FoundIn(std::string_view field) const
{
    if (field.empty()) return false;
    if (lowered_.empty()) return true;
    if (decodeWhole_) return LowerCaseText(Utf8ToWide(field)).find(lowered_) != std::wstring::npos;
    // A lead byte of the first character is never inside another character: bytes from
    // 0xC2 on are never continuation bytes, so decoding from it agrees with decoding the
    // whole field.
    const auto* bytes = reinterpret_cast<const unsigned char*>(field.data());
    for (std::size_t pos = 0; pos < field.size(); ++pos) {
        if (firstBytes_[bytes[pos]] && MatchesAt(field, pos)) return true;
    }
    return false;
}

bool SearchPattern::MatchesAt(std::string_view field, std::size_t pos) const
{
    for (const wchar_t expected : lowered_) {
        if (pos >= field.size()) return false;
        const auto byte = static_cast<unsigned char>(field[pos]);
        char32_t c = byte;
        if (byte < 0x80) {
            ++pos;
        } else {
            pos += DecodeUtf8At(field, pos, c);
        }
        if (LowerCaseChar(static_cast<wchar_t>(c)) != expected) return false;
    }
    return true;
}
