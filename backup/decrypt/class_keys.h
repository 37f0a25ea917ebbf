// Class keys of an unlocked keybag, wiped when released.
#pragma once

#include <cstdint>
#include <map>

#include "backup/decrypt/keybag.h"
#include "backup/decrypt/secret_bytes.h"

using ClassKeys = std::map<std::uint32_t, SecretBytes>;

// Unwraps, in ascending class order, the "WPKY" of every class whose "WRAP" has bit 1 set.
// A class without that bit, or without a "WPKY", gets no key. False at the first key that
// fails its integrity check: the passcode key (the password) is wrong.
bool UnwrapClassKeys(const KeybagClassKeys& classes, const SecretBytes& passcodeKey,
                     ClassKeys& classKeys);
