// Ceilings for everything the decryption reads from a backup. The backup is outside input:
// every size or count taken from it is checked against one of these before it is used.
#pragma once

#include <cstddef>
#include <cstdint>

// "Manifest.plist" is read whole; with its "Applications" it runs to a few megabytes.
inline constexpr std::uint64_t kMaxManifestPlistBytes = 64u << 20;
// A real keybag is about 1.4 KB (eleven classes); a thousand times that is no keybag.
inline constexpr std::size_t kMaxKeybagBytes = 1u << 20;
// Class entries kept from one keybag (iOS uses eleven protection classes).
inline constexpr std::size_t kMaxKeybagClasses = 64;
// PBKDF2 rounds accepted from a keybag: iOS uses 10,000,000 for the SHA-256 step; more
// than ten times that would hold the worker for minutes, and 0 derives no key at all.
inline constexpr std::uint32_t kMaxKdfIterations = 100'000'000;
// RFC 3394 wrapped keys: at least two 64-bit blocks of key plus the check block, and no
// more than a 512-bit key (an AES-256 key wraps to 40 bytes).
inline constexpr std::size_t kMinWrappedKeyBytes = 24;
inline constexpr std::size_t kMaxWrappedKeyBytes = 72;
// The keyed archive of one file record in "Manifest.db" (a few hundred bytes in practice).
inline constexpr std::size_t kMaxFileArchiveBytes = 1u << 20;
// Streaming buffer of one file decryption, a multiple of the AES block.
inline constexpr std::size_t kDecryptBufferBytes = 1u << 20;
// Files decrypted at once, and jobs waiting for a worker.
inline constexpr unsigned kMaxDecryptWorkers = 8;
inline constexpr std::size_t kDecryptQueueDepth = 64;
