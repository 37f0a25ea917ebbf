/*
 * Measures text with fixed metrics and no real font: each character is half the font size wide and
 * each line is one font size tall. MeasureText breaks lines only at '\n'. MeasureWrappedText also
 * wraps at a given width and scales the font first.
 */
#include "platform/duilib/core/text_measurer.h"

#include <algorithm>

namespace DuiLib {

SIZE CFixedTextMeasurer::MeasureText(std::wstring_view text, const TFontInfo& font)
{
    // The minimum of 1 keeps tiny fonts from measuring zero. At size 12, "ab\ncde" gives 3 × 6 =
    // 18 wide by 2 × 12 = 24 high; empty text gives one line of zero width.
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

SIZE CFixedTextMeasurer::MeasureWrappedText(std::wstring_view text, const TFontInfo& font, int width,
                                            int scalePercent)
{
    // Scaled first: size 12 at 150 percent becomes 18 and each character 9 wide, so a width of 40
    // holds 4 characters a line.
    const int size = std::max(1, font.size * scalePercent / 100);
    const int charWidth = std::max(1, size / 2);
    const std::size_t perLine = static_cast<std::size_t>(std::max(1, width / charWidth));
    int lines = 0;
    std::size_t longest = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find(L'\n', start), text.size());
        const std::size_t length = end - start;
        // Each '\n'-separated segment takes its length divided by perLine, rounded up, and at
        // least one line, so an empty segment still counts. With perLine 4, 10 characters take 3
        // lines.
        lines += static_cast<int>(std::max<std::size_t>(1, (length + perLine - 1) / perLine));
        // A wrapped segment is never wider than one full line, so the width is capped at perLine.
        longest = std::max(longest, std::min(length, perLine));
        if (end == text.size()) break;
        start = end + 1;
    }
    return SIZE{static_cast<int>(longest) * charWidth, lines * size};
}

}  // namespace DuiLib
