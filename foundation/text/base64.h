// Base64 in the standard alphabet (A-Z, a-z, 0-9, "+", "/") with "=" as the pad character.
#pragma once

#include <cstddef>
#include <string>

// Decodes until the first "=" or the first byte outside the alphabet (line breaks and
// blanks included); what follows is ignored. A leftover of k characters (k = 2 or 3) gives
// k - 1 bytes, a single leftover character gives nothing. Never fails.
std::string Base64Decode(const std::string& text);

// Encodes `count` bytes, padded with "=", without line breaks; empty for a count of 0.
std::string Base64Encode(const void* bytes, std::size_t count);
