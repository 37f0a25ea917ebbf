// Text rules shared by the INI reader and writer: file decoding, name comparison and the
// integer reading of the profile functions.
#pragma once

#include <string>
#include <string_view>

// Turns the bytes of an INI file into UTF-8 text: a UTF-8 byte-order mark is dropped, and
// UTF-16LE with its mark (as Windows-made INI files often are) is transcoded; an unpaired
// surrogate becomes U+FFFD. Anything else is taken as UTF-8 as it stands.
std::string DecodeIniBytes(std::string_view bytes);

// Section and key names compare without regard to ASCII case.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// Spaces and tabs removed at both ends.
std::string_view TrimIniBlanks(std::string_view text);

// The integer of a value the way GetPrivateProfileInt reads it: leading blanks, an optional
// sign, an optional 0x/0o/0b base prefix, then digits up to the first other character; no
// digits gives 0. Wraps like the 32-bit original.
int ParseProfileInt(std::string_view value);
