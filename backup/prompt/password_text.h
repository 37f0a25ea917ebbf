// Backup passwords in wide strings: overwritten when they are handed on or dropped, the
// string's whole buffer (a short string keeps its characters inside the object).
#pragma once

#include <string>

// Overwrites every character the string's buffer holds and empties it.
void WipePassword(std::wstring& text);

// A copy of the password; the original is wiped.
std::wstring TakePassword(std::wstring& from);
