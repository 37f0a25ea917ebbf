// The keybag of an encrypted backup ("BackupKeyBag" of "Manifest.plist"): a run of entries,
// each a 4-byte ASCII tag, a 4-byte big-endian length and that many value bytes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

using KeybagBytes = std::vector<std::uint8_t>;

// One protection class of the keybag, from its "UUID" to the next one.
struct KeybagClassEntry {
    KeybagBytes uuid;
    std::optional<std::uint32_t> clas;  // protection class number
    std::optional<std::uint32_t> wrap;  // bit 1 (value 2): the key is wrapped by the passcode key
    KeybagBytes wpky;                   // the wrapped class key
    std::optional<std::uint32_t> ktyp;
    KeybagBytes pbky;
};

// Class entries filed under their "CLAS" number, in ascending order.
using KeybagClassKeys = std::map<std::uint32_t, KeybagClassEntry>;

struct Keybag {
    // Every tag that is no class field ("SALT", "ITER", "DPIC", "DPSL"...); last value wins.
    std::map<std::string, KeybagBytes> header;
    KeybagClassKeys classes;
};

enum class KeybagStatus { kOk, kTooLarge, kTooManyClasses };

// Sorts the entries; the walk stops before an entry whose value would run past the end
// and when fewer than 8 bytes remain. A keybag over kMaxKeybagBytes or with more than
// kMaxKeybagClasses classes is refused.
KeybagStatus ParseKeybag(std::span<const std::uint8_t> bytes, Keybag& keybag);

// A number value: the first 4 value bytes, big-endian; none for a shorter value.
std::optional<std::uint32_t> KeybagNumber(std::span<const std::uint8_t> value);
