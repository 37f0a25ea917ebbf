/*
 * Wipes password strings over their whole capacity, and hands a copy on while wiping the source.
 */
#include "backup/prompt/password_text.h"

#include <string.h>

void WipePassword(std::wstring& text)
{
    text.resize(text.capacity());
    explicit_bzero(text.data(), text.size() * sizeof(wchar_t));
    text.clear();
}

std::wstring TakePassword(std::wstring& from)
{
    std::wstring copy = from;
    WipePassword(from);
    return copy;
}
