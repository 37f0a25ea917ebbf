// Searching, replacing and splitting zero-terminated and 8-bit text.
#pragma once

#include <string>
#include <vector>

// Replaces every occurrence of `pattern`, going on right after each inserted replacement
// (a replacement that contains the pattern is not replaced again). A null or empty pattern
// changes nothing; a null replacement counts as empty.
void StrReplaceAll(std::string& text, const char* pattern, const char* replacement);

// Pointer to the n-th occurrence of `pattern` in `text`, occurrences overlapping (each
// search starts one character after the previous hit). n = 0 and n = 1 give the first
// occurrence, a negative n the last; null when there are fewer than n occurrences or when
// the text or the pattern is null or empty.
const char* StrFindNth(const char* text, const char* pattern, int n);
const wchar_t* WcsFindNth(const wchar_t* text, const wchar_t* pattern, int n);

// Appends to `pieces` the pieces of `text` between bytes of the set `delimiters`, empty
// pieces included: "a,,b," at "," gives "a", "", "b", "". A text without delimiters (or a
// null or empty set) gives one piece, the whole text; an empty text one empty piece.
void SplitString(const std::string& text, const char* delimiters, std::vector<std::string>& pieces);
