/*
 * Searches, replaces and splits text with std::string_view finds; FindNth serves both the narrow
 * and the wide nth-occurrence lookups.
 */
#include "foundation/text/text_search.h"

#include <string_view>

namespace {

template <typename Char>
const Char* FindNth(const Char* text, const Char* pattern, int n)
{
    if (text == nullptr || pattern == nullptr || *text == 0 || *pattern == 0) return nullptr;
    const std::basic_string_view<Char> haystack(text);
    const std::basic_string_view<Char> needle(pattern);
    const int wanted = n < 1 ? 1 : n;
    const Char* last = nullptr;
    int count = 0;
    // Restarting at pos + 1 counts overlapping hits, so "aa" in "aaa" is found at 0 and 1. A
    // negative n never returns early, so the loop ends with last at the final hit.
    for (auto pos = haystack.find(needle); pos != haystack.npos; pos = haystack.find(needle, pos + 1)) {
        last = text + pos;
        if (n >= 0 && ++count == wanted) return last;
    }
    return n < 0 ? last : nullptr;
}

}  // namespace

void StrReplaceAll(std::string& text, const char* pattern, const char* replacement)
{
    if (pattern == nullptr || *pattern == 0) return;
    const std::string_view from(pattern);
    const std::string_view to(replacement == nullptr ? "" : replacement);
    // Searching again from past the inserted text keeps a replacement that contains the pattern
    // from matching itself. Replacing "a" with "aa" in "aaa" gives six letters rather than an
    // endless loop.
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

const char* StrFindNth(const char* text, const char* pattern, int n)
{
    return FindNth(text, pattern, n);
}

const wchar_t* WcsFindNth(const wchar_t* text, const wchar_t* pattern, int n)
{
    return FindNth(text, pattern, n);
}

void SplitString(const std::string& text, const char* delimiters, std::vector<std::string>& pieces)
{
    const std::string_view set(delimiters == nullptr ? "" : delimiters);
    std::size_t start = 0;
    if (!set.empty()) {
        // For "a,,b," start reaches 5, the text's size, so the loop stops and the final
        // emplace_back adds the empty last piece.
        for (auto pos = text.find_first_of(set); pos != std::string::npos && start < text.size();
             pos = text.find_first_of(set, start)) {
            pieces.emplace_back(text, start, pos - start);
            start = pos + 1;
        }
    }
    pieces.emplace_back(text, start);
}
