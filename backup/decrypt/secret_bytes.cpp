/*
 * Zeroes password text and hands key material to SecretBytes buffers. The wide password and its
 * UTF-8 copy are each wiped right after their bytes move on.
 */
#include "backup/decrypt/secret_bytes.h"

#include <crypto++/misc.h>

#include "platform/text/utf.h"

void WipeText(std::wstring& text)
{
    CryptoPP::SecureWipeArray(text.data(), text.size());
    text.clear();
}

void WipeText(std::string& text)
{
    CryptoPP::SecureWipeArray(text.data(), text.size());
    text.clear();
}

SecretBytes TakePasswordUtf8(std::wstring& password)
{
    std::string utf8 = WideToUtf8(password);
    WipeText(password);
    SecretBytes bytes(reinterpret_cast<const CryptoPP::byte*>(utf8.data()), utf8.size());
    WipeText(utf8);
    return bytes;
}

void WipeSecret(SecretBytes& bytes)
{
    // Swapping empties the caller's block at once; the local's destructor then zeroes and frees
    // the old memory.
    SecretBytes released;
    released.swap(bytes);
}
