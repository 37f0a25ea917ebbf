// Backup passwords in wide strings: overwritten when they are handed on or dropped, the
// string's whole buffer (a short string keeps its characters inside the object).
#pragma once

#include <string>

// Overwrites every character the string's buffer holds and empties it.
void WipePassword(std::wstring& text);

// A copy of the password; the original is wiped.
std::wstring TakePassword(std::wstring& from);

// Overwrites the password when the scope leaves, whichever way it leaves.
struct PasswordWiper {
    std::wstring& password;
    ~PasswordWiper() { WipePassword(password); }
};

// A password kept for a while (until it is used or the program ends): wiped when the
// holder goes. It is never copied or moved, so no copy of it stays behind anywhere.
class KeptPassword {
public:
    // Takes the password over; from is wiped.
    explicit KeptPassword(std::wstring& from) : m_text(TakePassword(from)) {}
    ~KeptPassword() { WipePassword(m_text); }
    KeptPassword(const KeptPassword&) = delete;
    KeptPassword& operator=(const KeptPassword&) = delete;

    const std::wstring& Text() const { return m_text; }

private:
    std::wstring m_text;
};
