/*
 * Keeps an INI file as its list of lines and parses a line again each time it is looked at, so an
 * edit touches only the lines it changes and comments and blank lines are written back as they
 * were. Sections and keys match without regard to ASCII case, and only the first matching section
 * is read or changed.
 */
#include "platform/ini/ini_document.h"

#include "platform/ini/ini_text.h"

namespace {

enum class LineKind { Blank, Comment, Header, Entry, Other };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;   // section name or key
    std::string_view value;  // entry value, quotes removed
};

// The views point into line, so the result is valid only while that string lives.
ParsedLine ParseLine(std::string_view line)
{
    const std::string_view text = TrimIniBlanks(line);
    if (text.empty()) return {LineKind::Blank, {}, {}};
    if (text.front() == ';') return {LineKind::Comment, {}, {}};
    if (text.front() == '[') {
        const auto close = text.find(']');
        const std::string_view inner =
            text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        return {LineKind::Header, TrimIniBlanks(inner), {}};
    }
    const auto eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) return {LineKind::Other, {}, {}};
    std::string_view value = TrimIniBlanks(text.substr(eq + 1));
    // One pair of matching quotes is removed, so 'a b' reads as a b, while a value opened with '
    // and closed with " keeps both quotes.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return {LineKind::Entry, TrimIniBlanks(text.substr(0, eq)), value};
}

bool HasLineBreakOrNul(std::string_view text)
{
    // The length 3 puts the NUL in the set; without it the literal would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string JoinEntry(std::string_view key, std::string_view value)
{
    std::string entry(key);
    entry.append("=").append(value);
    return entry;
}

} // namespace

IniDocument IniDocument::Parse(std::string_view bytes)
{
    IniDocument doc;
    const std::string text = DecodeIniBytes(bytes);
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Only the first line decides whether the file uses CRLF.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            if (doc.m_lines.empty()) doc.m_crlf = true;
        }
        doc.m_lines.push_back(std::move(line));
        // A final newline adds no empty line, and Serialize puts one back, so a then newline then
        // b then newline comes back unchanged.
        start = end + 1;
    }
    return doc;
}

std::optional<IniDocument::Range> IniDocument::FindSection(std::string_view section) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const ParsedLine header = ParseLine(m_lines[i]);
        if (header.kind != LineKind::Header || !EqualsIgnoreAsciiCase(header.name, section)) continue;
        std::size_t end = i + 1;
        while (end < m_lines.size() && ParseLine(m_lines[end]).kind != LineKind::Header) ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> IniDocument::FindEntryLine(const Range& range, std::string_view key) const
{
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        const ParsedLine line = ParseLine(m_lines[i]);
        if (line.kind == LineKind::Entry && EqualsIgnoreAsciiCase(line.name, key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const
{
    const auto range = FindSection(section);
    if (!range) return std::nullopt;
    const auto line = FindEntryLine(*range, key);
    if (!line) return std::nullopt;
    return std::string(ParseLine(m_lines[*line]).value);
}

std::vector<IniEntry> IniDocument::Section(std::string_view section) const
{
    std::vector<IniEntry> entries;
    const auto range = FindSection(section);
    if (!range) return entries;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        const ParsedLine line = ParseLine(m_lines[i]);
        if (line.kind == LineKind::Entry) entries.emplace_back(line.name, line.value);
    }
    return entries;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value)
{
    std::string entry = JoinEntry(key, value);
    const auto range = FindSection(section);
    if (!range) {
        // A blank line separates the new section from the text before it.
        if (!m_lines.empty() && !TrimIniBlanks(m_lines.back()).empty()) m_lines.emplace_back();
        std::string header("[");
        header.append(section).append("]");
        m_lines.push_back(std::move(header));
        m_lines.push_back(std::move(entry));
        return;
    }
    if (const auto line = FindEntryLine(*range, key)) {
        // Keep the key as the file spells it.
        m_lines[*line] = JoinEntry(ParseLine(m_lines[*line]).name, value);
        return;
    }
    std::size_t insertAt = range->end;
    while (insertAt > range->header + 1 && TrimIniBlanks(m_lines[insertAt - 1]).empty()) --insertAt;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
}

bool IniDocument::Remove(std::string_view section, std::string_view key)
{
    const auto range = FindSection(section);
    if (!range) return false;
    bool removed = false;
    // Walking backwards lets each erase shift only lines already visited, so every duplicate of
    // the key in the section is removed.
    for (std::size_t i = range->end; i > range->header + 1; --i) {
        const ParsedLine line = ParseLine(m_lines[i - 1]);
        if (line.kind == LineKind::Entry && EqualsIgnoreAsciiCase(line.name, key)) {
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i - 1));
            removed = true;
        }
    }
    return removed;
}

std::string IniDocument::Serialize() const
{
    const char* eol = m_crlf ? "\r\n" : "\n";
    std::string out;
    for (const auto& line : m_lines) {
        out += line;
        out += eol;
    }
    return out;
}

bool IsWritableIniSection(std::string_view section)
{
    // A ']' would end the header early when the file is read back.
    return !TrimIniBlanks(section).empty() && !HasLineBreakOrNul(section) &&
           section.find(']') == std::string_view::npos;
}

bool IsWritableIniKey(std::string_view key)
{
    const std::string_view trimmed = TrimIniBlanks(key);
    // Reading trims keys, so a padded key would not find itself again; '=' would split it, and a
    // leading '[' or ';' would read as a header or a comment.
    return !trimmed.empty() && trimmed == key && !HasLineBreakOrNul(key) &&
           key.find('=') == std::string_view::npos && key.front() != '[' && key.front() != ';';
}

// Surrounding blanks and one pair of matching quotes are lost when the value is read back.
bool IsWritableIniValue(std::string_view value) { return !HasLineBreakOrNul(value); }
