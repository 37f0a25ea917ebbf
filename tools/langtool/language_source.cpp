/*
 * Splits a language source into lines and hands each line to a parser that builds sections and
 * their entries in source order. A leading UTF-8 byte order mark and each line's trailing carriage
 * return are dropped first. The first error is stored with its line number and stops the loop, so
 * a failed result keeps only the sections read before that line.
 */
#include "tools/langtool/language_source.h"

#include "platform/text/utf.h"

#include <algorithm>
#include <set>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool HasBlank(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

class SourceParser {
public:
    ParsedLanguageSource Parse(std::string_view text)
    {
        if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
        int lineNumber = 0;
        while (!text.empty() && result_.ok()) {
            // When no newline is left, find returns npos, and min makes the last unterminated line
            // run to the end of the text.
            const std::size_t end = std::min(text.find('\n'), text.size());
            std::string_view line = text.substr(0, end);
            // On the last line end + 1 can pass the size by one, and removing more than the size
            // is undefined, hence the min.
            text.remove_prefix(std::min(end + 1, text.size()));
            if (line.ends_with('\r')) line.remove_suffix(1);
            ParseLine(++lineNumber, line);
        }
        return std::move(result_);
    }

private:
    void Fail(int lineNumber, std::string_view what)
    {
        result_.error = "line " + std::to_string(lineNumber) + ": " + std::string(what);
    }

    void ParseLine(int lineNumber, std::string_view line)
    {
        if (!IsValidUtf8(line)) return Fail(lineNumber, "not UTF-8");
        // A zero unit ends an entry in the language file, so no text may hold one.
        if (line.find('\0') != std::string_view::npos) return Fail(lineNumber, "NUL character");
        // The check for a zero unit comes before this return, so a comment line holding one is
        // still rejected.
        if (line.empty() || line.front() == ';' || line.front() == '#') return;
        if (line.front() == '[') return OpenSection(lineNumber, line);

        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return Fail(lineNumber, "entry without '='");
        if (result_.sections.empty()) return Fail(lineNumber, "entry outside a section");
        const std::string_view key = line.substr(0, equals);
        if (key.empty() || HasBlank(key)) return Fail(lineNumber, "empty key or blank in key");
        // keys_ holds only the open section's keys, so the same key may appear again in a later
        // section.
        if (!keys_.insert(std::string(key)).second)
            return Fail(lineNumber, "key repeated in its section: " + std::string(key));
        result_.sections.back().entries.emplace_back(Utf8ToWide(key),
                                                     Utf8ToWide(line.substr(equals + 1)));
    }

    void OpenSection(int lineNumber, std::string_view line)
    {
        // A header needs at least one character between the brackets: "[]" has size 2 and fails,
        // while "[A]" has size 3 and gives the name "A".
        if (!line.ends_with(']') || line.size() < 3 || HasBlank(line))
            return Fail(lineNumber, "malformed section header");
        const std::string name(line.substr(1, line.size() - 2));
        if (!sectionNames_.insert(name).second)
            return Fail(lineNumber, "section repeated: " + name);
        result_.sections.push_back({name, {}});
        keys_.clear();
    }

    ParsedLanguageSource result_;
    std::set<std::string> sectionNames_;
    std::set<std::string> keys_;  // keys of the open section
};

}  // namespace

ParsedLanguageSource ParseLanguageSource(std::string_view text)
{
    return SourceParser().Parse(text);
}
