// The text of a record search, lower-cased once, and the test whether a record's field
// holds it: the field is read as UTF-8, lower-cased character by character (every script,
// "ÄRGER" finds "ärger") and searched for the text as a plain substring.
//
// Most fields do not hold the text's first character in any case, so a field is scanned
// byte by byte for the lead bytes that can begin that character and decoded only from
// there; ASCII bytes are lowered by table. This gives the result of decoding and lowering
// the whole field at a fraction of its cost.
#pragma once

#include <array>
#include <string>
#include <string_view>

class SearchPattern {
public:
    SearchPattern() = default;
    explicit SearchPattern(std::wstring_view text);

    bool Empty() const { return lowered_.empty(); }
    const std::wstring& Lowered() const { return lowered_; }

    // True when the field holds the text. An empty or null field never does, not even the
    // empty text: the name searches of chats rely on that; elsewhere an empty text has
    // already made the record visible.
    bool FoundIn(const char* field) const;
    bool FoundIn(std::string_view field) const;

private:
    bool MatchesAt(std::string_view field, std::size_t pos) const;

    std::wstring lowered_;
    // Bytes that begin a character whose lower case is the text's first character.
    std::array<bool, 256> firstBytes_{};
    // The text holds U+FFFD, which malformed bytes decode to anywhere: such a field is
    // decoded whole.
    bool decodeWhole_ = false;
};
