/*
 * Converts between 8-bit text, wide text and malloc'ed buffers, building on code_page and utf. The
 * two counted decoders share DecodeDroppingBom: BytesOf checks the pointer and count,
 * CodePageToWide decodes, then one leading U+FEFF is dropped and the text is cut at its first
 * zero. Allocating functions copy their result into a calloc'ed buffer that the caller frees, and
 * return null when allocation fails. IsUtf8Text is a structural byte scan; AnsiOrUtf8ToUtf8 uses
 * it to choose between copying and converting.
 */
#include "foundation/text/encoding.h"

#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "foundation/text/code_page.h"
#include "platform/text/utf.h"

namespace {

constexpr wchar_t kByteOrderMark = L'\xFEFF';

// The bytes a (pointer, count) pair stands for; count -1 reads up to the terminator.
// Nothing for a null pointer or a count below -1.
std::optional<std::string_view> BytesOf(const char* bytes, std::ptrdiff_t count)
{
    if (bytes == nullptr || count < -1) return std::nullopt;
    // string_view stops before the terminator, so count -1 yields the text without its zero byte.
    if (count == -1) return std::string_view(bytes);
    return std::string_view(bytes, static_cast<std::size_t>(count));
}

// Ends the text at its first zero unit.
std::wstring UpToFirstZero(std::wstring text)
{
    const auto zero = text.find(L'\0');
    if (zero != std::wstring::npos) text.resize(zero);
    return text;
}

std::wstring DecodeDroppingBom(const char* bytes, std::ptrdiff_t count, unsigned codePage)
{
    const auto in = BytesOf(bytes, count);
    // A null pointer, a count below -1 or zero bytes returns empty without calling a converter.
    if (!in || in->empty()) return {};
    auto wide = CodePageToWide(*in, codePage);
    if (!wide) return {};
    // Only the first unit is checked, so a second BOM stays. The BOM is removed before cutting at
    // a zero.
    if (!wide->empty() && wide->front() == kByteOrderMark) wide->erase(0, 1);
    return UpToFirstZero(std::move(*wide));
}

// A malloc'ed zero-terminated copy of `text`; null when the allocation fails.
char* CopyToRawBuffer(std::string_view text)
{
    // calloc zeroes the extra byte, which becomes the terminator. Empty text gives a 1-byte buffer
    // holding only the zero.
    auto* buffer = static_cast<char*>(std::calloc(text.size() + 1, 1));
    if (buffer != nullptr) std::memcpy(buffer, text.data(), text.size());
    return buffer;
}

}  // namespace

bool IsUtf8Text(const void* bytes, std::uint64_t count)
{
    if (bytes == nullptr || count == 0) return false;
    const auto* in = static_cast<const unsigned char*>(bytes);
    // The number of continuation bytes still owed to the last lead byte.
    int expected = 0;
    bool sawHighByte = false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const unsigned char c = in[i];
        // Because this flag must be set for a true result, pure ASCII is reported as false.
        if (c >= 0x80) sawHighByte = true;
        if (expected > 0) {
            if (c < 0x80 || c > 0xBF) return false;
            --expected;
        } else if (c >= 0x80) {
            // A byte from 0x80 to 0xBF with no continuation owed is a stray continuation byte.
            if (c <= 0xBF) return false;
            // Lead ranges map to continuation counts: C0-DF need 1, E0-EF need 2, F0-F7 need 3,
            // F8-FB and FE-FF need 4, FC-FD need 5. For example, FC followed by only four
            // continuations ends with 1 owed, which gives false.
            if (c <= 0xDF) expected = 1;
            else if (c <= 0xEF) expected = 2;
            else if (c <= 0xF7) expected = 3;
            else if (c <= 0xFB || c >= 0xFE) expected = 4;
            else expected = 5;
        }
    }
    // A nonzero count means the text ended inside a sequence; for example, "\xE2\x82" leaves 1
    // owed.
    return expected == 0 && sawHighByte;
}

std::ptrdiff_t AnsiOrUtf8ToUtf8(char** out, const char* text)
{
    // From this point every return of -1 leaves *out null.
    if (out == nullptr) return -1;
    *out = nullptr;
    if (text == nullptr) return -1;
    const std::string_view in(text);
    std::string converted;
    std::string_view utf8 = in;
    // ASCII also fails IsUtf8Text and takes this path. The ANSI code page is UTF-8 here, so ASCII
    // comes back unchanged.
    if (!IsUtf8Text(in.data(), in.size())) {
        const auto wide = CodePageToWide(in, CP_ACP);
        if (!wide) return -1;
        converted = WideToUtf8(*wide);
        utf8 = converted;
    }
    char* buffer = CopyToRawBuffer(utf8);
    if (buffer == nullptr) return -1;
    *out = buffer;
    // The size counts the terminator, so "abc" gives 4.
    return static_cast<std::ptrdiff_t>(utf8.size() + 1);
}

std::wstring Utf8ToCString(const char* bytes, std::ptrdiff_t count)
{
    return DecodeDroppingBom(bytes, count, CP_UTF8);
}

std::wstring MultiByteToCString(const char* bytes, std::ptrdiff_t count, unsigned codePage)
{
    return DecodeDroppingBom(bytes, count, codePage);
}

std::wstring Utf8ZToCString(const char* text)
{
    if (text == nullptr) return {};
    // Unlike the counted decoders, this drops no BOM and reads up to the terminator.
    return Utf8ToWide(text);
}

std::string WideToMultiByteString(const wchar_t* text, unsigned codePage)
{
    if (text == nullptr) return {};
    // An unknown code page or a failed conversion gives "", which callers cannot tell apart from
    // empty input.
    return WideToCodePage(text, codePage).value_or(std::string());
}

char* WideToUtf8Alloc(const std::wstring& text)
{
    // The conversion and the copy of text may throw bad_alloc; catching it turns that into the
    // null result.
    try {
        return CopyToRawBuffer(WideToUtf8(UpToFirstZero(text)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
