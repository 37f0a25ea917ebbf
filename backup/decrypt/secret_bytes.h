// Key material and passwords: buffers that are wiped when they are released.
#pragma once

#include <crypto++/secblock.h>

#include <string>

using SecretBytes = CryptoPP::SecByteBlock;

// Overwrites the characters with zeros and empties the text.
void WipeText(std::wstring& text);
void WipeText(std::string& text);

// The password as the key derivation takes it (UTF-8); the wide text is wiped.
SecretBytes TakePasswordUtf8(std::wstring& password);

// Releases the bytes; their memory is overwritten with zeros on the way.
void WipeSecret(SecretBytes& bytes);
