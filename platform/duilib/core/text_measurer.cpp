#include "platform/duilib/core/text_measurer.h"

#include <algorithm>

namespace DuiLib {

SIZE CFixedTextMeasurer::MeasureText(std::wstring_view text, const TFontInfo& font)
{
    int charWidth = std::max(1, font.size / 2);
    int lines = 1, longest = 0, current = 0;
    for (wchar_t c : text) {
        if (c == L'\n') {
            ++lines;
            current = 0;
            continue;
        }
        longest = std::max(longest, ++current);
    }
    return SIZE{longest * charWidth, lines * font.size};
}

}  // namespace DuiLib
