#include "foundation/text/lower_case.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace {

// Made once and kept for the whole process; null only on a system without "C.UTF-8",
// where letters outside ASCII keep their case.
locale_t Utf8Locale()
{
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

}  // namespace

wchar_t LowerCaseChar(wchar_t c)
{
    if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
    const locale_t locale = Utf8Locale();
    return locale ? static_cast<wchar_t>(::towlower_l(static_cast<wint_t>(c), locale)) : c;
}

std::wstring LowerCaseText(std::wstring_view text)
{
    std::wstring lowered(text);
    for (wchar_t& c : lowered) c = LowerCaseChar(c);
    return lowered;
}
