// One INI file's text as lines, with lookups and one-value edits that keep every other line
// (comments, blank lines, unknown entries) as it was.
//
// Lines: "[name]" opens a section; "key=value" is an entry (blanks around key and value are
// dropped, and a value wrapped in one pair of matching quotes loses them); a line starting
// with ';' is a comment. Entries before the first section and lines without "=" belong to
// no lookup. Section and key names match without regard to ASCII case; the first section and
// the first key of a name win, as with the profile functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using IniEntry = std::pair<std::string, std::string>;

class IniDocument {
public:
    // Bytes as stored on disk (see DecodeIniBytes for the encodings taken).
    static IniDocument Parse(std::string_view bytes);

    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    // The entries of the section in file order, duplicates kept; empty when it is missing.
    std::vector<IniEntry> Section(std::string_view section) const;

    // Replaces the value of the first matching entry, or adds the entry at the end of the
    // section, or adds the section at the end of the file.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // Removes every entry of that key in the section; false when there was none.
    bool Remove(std::string_view section, std::string_view key);

    // UTF-8 text with the line ending the file had ("\r\n" or "\n").
    std::string Serialize() const;

private:
    struct Range {
        std::size_t header;  // index of the "[name]" line
        std::size_t end;     // one past the section's last line
    };
    std::optional<Range> FindSection(std::string_view section) const;
    std::optional<std::size_t> FindEntryLine(const Range& range, std::string_view key) const;

    std::vector<std::string> m_lines;
    bool m_crlf = false;
};

// True when the name or value can be written without changing the file's structure: no line
// breaks or NULs anywhere, no "=" in a key, no "]" in a section name, and no name that would
// read back as a header or comment.
bool IsWritableIniSection(std::string_view section);
bool IsWritableIniKey(std::string_view key);
bool IsWritableIniValue(std::string_view value);
