/*
 * Converts between Windows code-page numbers and wide text. The UTF-8 numbers go straight to
 * Utf8ToWide and WideToUtf8. Any other number is looked up in kCodePageNames and converted by an
 * IconvConverter, which opens one iconv descriptor between that character set and iconv's WCHAR_T.
 * Convert feeds iconv in 1024-byte output chunks and writes a caller-supplied replacement for
 * input it cannot convert. Wide results come back as raw bytes and are copied into wchar_t units.
 */
#include "foundation/text/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/text/utf.h"

namespace {

constexpr const char* kIconvWide = "WCHAR_T";

const char* IconvNameOf(unsigned codePage)
{
    // This is a linear search, so the first entry with a matching number wins. A null result makes
    // both public converters return nothing.
    for (const CodePageName& entry : kCodePageNames)
        if (entry.number == codePage) return entry.iconvName;
    return nullptr;
}

class IconvConverter {
public:
    IconvConverter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~IconvConverter()
    {
        if (ok()) iconv_close(handle_);
    }
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    // iconv_open reports failure as (iconv_t)-1, so the destructor closes only a real handle.
    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts `in` whole. Where the input cannot be converted, `replacement` (already in
    // the target encoding) is written and `inUnit` input bytes are skipped; an incomplete
    // sequence at the end gives one replacement.
    std::string Convert(std::string_view in, std::size_t inUnit, std::string_view replacement)
    {
        std::string out;
        char chunk[1024];
        char* inPtr = const_cast<char*>(in.data());  // iconv's signature; it does not write
        std::size_t inLeft = in.size();
        while (inLeft > 0) {
            char* outPtr = chunk;
            std::size_t outLeft = sizeof chunk;
            const std::size_t result = iconv(handle_, &inPtr, &inLeft, &outPtr, &outLeft);
            // errno is read at once because the append below may allocate and change it.
            const int error = errno;
            // Output written before an error is kept, so partial progress is never lost.
            out.append(chunk, static_cast<std::size_t>(outPtr - chunk));
            // On success the loop ends once inLeft is 0. E2BIG only means the chunk filled up, so
            // the loop goes round again with an empty chunk.
            if (result != static_cast<std::size_t>(-1) || error == E2BIG) continue;
            out.append(replacement);
            // An incomplete final sequence (EINVAL), a bad sequence shorter than one unit, or any
            // other error ends the conversion after a single replacement.
            if (error != EILSEQ || inLeft < inUnit) break;
            // One unit is skipped per bad character: 1 byte for narrow input, sizeof(wchar_t)
            // bytes for wide input.
            inPtr += inUnit;
            inLeft -= inUnit;
            // Null arguments put the descriptor back in its initial state before the next call.
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t handle_;
};

}  // namespace

bool IsUtf8CodePage(unsigned codePage)
{
    return codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == CP_UTF8;
}

std::optional<std::wstring> CodePageToWide(std::string_view bytes, unsigned codePage)
{
    if (IsUtf8CodePage(codePage)) return Utf8ToWide(bytes);
    const char* name = IconvNameOf(codePage);
    if (name == nullptr) return std::nullopt;
    IconvConverter converter(kIconvWide, name);
    if (!converter.ok()) return std::nullopt;
    constexpr wchar_t kReplacement = L'\xFFFD';
    const std::string raw = converter.Convert(
        bytes, 1, std::string_view(reinterpret_cast<const char*>(&kReplacement), sizeof kReplacement));
    // Integer division drops any trailing bytes that do not fill a whole wchar_t.
    std::wstring wide(raw.size() / sizeof(wchar_t), L'\0');
    std::memcpy(wide.data(), raw.data(), wide.size() * sizeof(wchar_t));
    return wide;
}

std::optional<std::string> WideToCodePage(std::wstring_view wide, unsigned codePage)
{
    if (IsUtf8CodePage(codePage)) return WideToUtf8(wide);
    const char* name = IconvNameOf(codePage);
    if (name == nullptr) return std::nullopt;
    IconvConverter converter(name, kIconvWide);
    if (!converter.ok()) return std::nullopt;
    // The wide text is viewed as bytes so that Convert can skip exactly one wchar_t per character
    // it cannot encode.
    const std::string_view raw(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
    return converter.Convert(raw, sizeof(wchar_t), "?");
}
