// Percent-escaping of query values before they enter an address.
#pragma once

#include <cstddef>
#include <string>

// Longest escaped text, in bytes; escaping stops before an escape that would not fit.
constexpr std::size_t kMaxEscapedBytes = 1023;

// The text's UTF-8 bytes with the letters, digits and ! ' ( ) * - . / : _ ~ kept and every
// other byte written as "%" and two lower-case hexadecimal digits. "%" itself is escaped
// too, so a value can never smuggle an escape or a delimiter into the query. A result that
// would pass kMaxEscapedBytes is cut before the first escape that does not fit.
std::wstring UrlEscape(const std::wstring& text);
