// The small markup of labels with showhtml: <n> line break, <b>..</b> bold,
// <c #RRGGBB>..</c> colour, <f n>..</f> font n of the window's <Font> list. Anything else
// in angle brackets is shown as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace DuiLib {

struct THtmlRun {
    std::wstring text;
    bool bold = false;
    std::uint32_t color = 0;  // 0: the label's text colour
    int font = -1;            // -1: the label's font
    bool lineBreak = false;   // a <n>: the run has no text
};

// Deepest nesting of style tags honoured; deeper opening tags are shown as text.
constexpr std::size_t kMaxHtmlNesting = 32;

std::vector<THtmlRun> ParseHtmlText(std::wstring_view markup);
// The text without markup, line breaks as '\n'.
std::wstring HtmlPlainText(std::wstring_view markup);

}  // namespace DuiLib
