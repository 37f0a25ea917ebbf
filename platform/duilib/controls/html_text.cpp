/*
 * Turns label markup into a flat list of styled runs. HtmlParser scans the text once and keeps a
 * stack of styles whose bottom entry is the default. Recognised tags push onto or pop that stack,
 * and before each change the pending text is flushed as a run in the top style. Text that is not a
 * recognised tag is kept as written. HtmlPlainText joins the runs back into plain text.
 */
#include "platform/duilib/controls/html_text.h"

#include "platform/duilib/controls/attribute_values.h"

namespace DuiLib {

namespace {

struct Style {
    bool bold = false;
    std::uint32_t color = 0;
    int font = -1;
    // Letter of the opening tag, matched against the closing tag.
    wchar_t tag = 0;
};

class HtmlParser {
public:
    std::vector<THtmlRun> Parse(std::wstring_view markup)
    {
        m_styles.push_back(Style{});
        std::size_t pos = 0;
        while (pos < markup.size()) {
            if (markup[pos] == L'<') {
                std::size_t close = markup.find(L'>', pos);
                // Only a '<' with a later '>' whose contents ApplyTag accepts is consumed.
                // Otherwise just the '<' becomes text and scanning resumes after it, so in "<<b>"
                // the second '<' still opens a bold tag.
                if (close != std::wstring_view::npos && ApplyTag(markup.substr(pos + 1, close - pos - 1))) {
                    pos = close + 1;
                    continue;
                }
            }
            m_text.push_back(markup[pos++]);
        }
        Flush();
        return std::move(m_runs);
    }

private:
    // True when the tag is one of ours (and was applied).
    bool ApplyTag(std::wstring_view tag)
    {
        if (tag == L"n") {
            Flush();
            THtmlRun br;
            br.lineBreak = true;
            m_runs.push_back(br);
            return true;
        }
        if (tag.size() == 2 && tag[0] == L'/') {
            // Only the innermost open tag can be closed, and the base style never can, so "</b>"
            // while a colour is open stays text.
            if (m_styles.size() < 2 || m_styles.back().tag != tag[1]) return false;
            Flush();
            m_styles.pop_back();
            return true;
        }
        // Opening tags are refused once the stack holds the base plus 32 styles.
        if (tag.empty() || m_styles.size() > kMaxHtmlNesting) return false;
        Style next = m_styles.back();
        next.tag = tag[0];
        std::wstring_view arg = tag.size() > 2 && tag[1] == L' ' ? tag.substr(2) : std::wstring_view{};
        // An argument needs a space right after the letter. A colour of 0 is refused because 0
        // means the label's own colour, and a font index must be non-negative.
        if (tag == L"b") next.bold = true;
        else if (tag[0] == L'c' && !arg.empty() && ParseColor(arg) != 0) next.color = ParseColor(arg);
        else if (tag[0] == L'f' && !arg.empty() && ParseInt(arg, -1) >= 0) next.font = ParseInt(arg, -1);
        else return false;
        // Flushing before the push gives the preceding text the outer style.
        Flush();
        m_styles.push_back(next);
        return true;
    }

    void Flush()
    {
        // Empty text makes no run, so adjacent tags such as "</c></b>" leave no empty runs.
        if (m_text.empty()) return;
        const Style& s = m_styles.back();
        m_runs.push_back(THtmlRun{std::move(m_text), s.bold, s.color, s.font, false});
        m_text.clear();
    }

    std::vector<Style> m_styles;
    std::vector<THtmlRun> m_runs;
    std::wstring m_text;
};

}  // namespace

std::vector<THtmlRun> ParseHtmlText(std::wstring_view markup) { return HtmlParser().Parse(markup); }

std::wstring HtmlPlainText(std::wstring_view markup)
{
    std::wstring plain;
    for (const THtmlRun& run : ParseHtmlText(markup)) plain += run.lineBreak ? std::wstring(L"\n") : run.text;
    return plain;
}

}  // namespace DuiLib
