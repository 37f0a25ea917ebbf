// Text sources of the language files: UTF-8, one per language, INI-like:
//
//   ; comment            (also "#")
//   [UI]
//   DataTypeSms=Messages
//
// A value is everything after the first "=" of its line, spaces included. Sections and keys
// are kept in source order.
#pragma once

#include "foundation/language/language_section.h"

#include <string>
#include <string_view>
#include <vector>

struct LanguageSourceSection {
    std::string name;                     // stream name, UTF-8
    std::vector<LanguageEntry> entries;   // in source order
};

struct ParsedLanguageSource {
    std::vector<LanguageSourceSection> sections;
    std::string error;  // "line N: what is wrong"; empty when the source is sound

    bool ok() const { return error.empty(); }
};

// Parses a whole source. Malformed UTF-8, a NUL character, an entry outside a section or without "=", an
// empty or blank-containing key, and a repeated section or key are errors.
ParsedLanguageSource ParseLanguageSource(std::string_view text);
