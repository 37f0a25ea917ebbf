// What the decryption needs from the keyed archive ("file" blob) of one "Manifest.db" row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "backup/decrypt/keybag.h"

struct FileRecordKey {
    enum class Kind {
        kDirectory,  // a folder: no data to decrypt
        kNoData,     // a link, or a record without "EncryptionKey": nothing to decrypt
        kEncrypted,  // protectionClass, wrappedKey and size are set
        kDamaged,    // a record that should hold a key but cannot be read
    };
    Kind kind = Kind::kDamaged;
    std::uint32_t protectionClass = 0;
    KeybagBytes wrappedKey;  // the RFC 3394 wrapped file key, without its class prefix
    std::uint64_t size = 0;  // "Size": the plaintext length
};

// Reads "$top"/"root" -> "$objects"[root]: "Mode", "Size", "ProtectionClass" and
// "EncryptionKey" -> "$objects"[EncryptionKey]/"NS.data" (inline data, or a UID naming the
// data object). Without "ProtectionClass" the class is the little-endian prefix of the key.
FileRecordKey ReadFileRecordKey(std::span<const std::uint8_t> archive);
