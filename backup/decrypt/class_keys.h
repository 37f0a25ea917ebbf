// Class keys of an unlocked keybag, wiped when released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "backup/decrypt/keybag.h"
#include "backup/decrypt/secret_bytes.h"

using ClassKeys = std::map<std::uint32_t, SecretBytes>;

// What unwrapping the class keys found. The password is right exactly when at least one
// key unwrapped (its RFC 3394 integrity check passed); a key that then fails, or that has
// no length a wrapped key can have, is damaged, and its class's files cannot be decrypted.
struct ClassKeyUnwrap {
    std::size_t unwrapped = 0;
    std::vector<std::uint32_t> damaged;  // classes whose key did not unwrap (or could not)
};

// The classes meant to be unwrapped by the passcode key ("WRAP" bit 1, a "WPKY") whose
// wrapped key has a length RFC 3394 can give: only these can tell a password.
std::size_t CheckableClassCount(const KeybagClassKeys& classes);

// Unwraps, in ascending class order, the "WPKY" of every class whose "WRAP" has bit 1 set.
// A class without that bit, or without a "WPKY", gets no key and is not counted.
ClassKeyUnwrap UnwrapClassKeys(const KeybagClassKeys& classes, const SecretBytes& passcodeKey, ClassKeys& classKeys);
