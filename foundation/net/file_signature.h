// Detached signatures of downloaded files: the Ed25519 signature (made by the download
// service) of the file's SHA-512 digest, published beside the file as a signature file that
// holds the signature's base64 text. The digest is taken while the file streams in, since
// Ed25519 itself needs the whole message at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

using Sha512Digest = std::array<std::uint8_t, 64>;
using Ed25519Signature = std::array<std::uint8_t, 64>;
using Ed25519PublicKey = std::array<std::uint8_t, 32>;

// A signature file is one base64 line; anything larger is not one.
inline constexpr std::size_t kMaxSignatureFileBytes = 1024;

class Sha512Stream {
public:
    Sha512Stream();
    ~Sha512Stream();
    Sha512Stream(const Sha512Stream&) = delete;
    Sha512Stream& operator=(const Sha512Stream&) = delete;

    void Update(const void* data, std::size_t size);
    Sha512Digest Final();

private:
    void* m_context;  // EVP_MD_CTX
};

// The signature of a signature file: exactly the base64 form of 64 bytes, with blanks and
// line ends around it allowed; nothing for anything else.
std::optional<Ed25519Signature> ParseSignatureFile(std::string_view text);
// SHA-512 of a stream fed on one thread and computed on another: a download hands its
// blocks over and goes on receiving while they are hashed. Update waits only when every
// buffer is full; Final waits until all bytes are hashed.
class BackgroundSha512 {
public:
    BackgroundSha512();
    ~BackgroundSha512();
    BackgroundSha512(const BackgroundSha512&) = delete;
    BackgroundSha512& operator=(const BackgroundSha512&) = delete;

    void Update(const char* data, std::size_t size);
    Sha512Digest Final();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The signature file's text of a signature.
std::string EncodeSignatureFile(const Ed25519Signature& signature);
// A public key in its base64 form (32 bytes); nothing for anything else.
std::optional<Ed25519PublicKey> ParsePublicKey(std::string_view base64);

bool VerifyDigestSignature(const Sha512Digest& digest, const Ed25519Signature& signature, const Ed25519PublicKey& key);

// The digest of an open file's bytes from its start; nothing when a read fails.
std::optional<Sha512Digest> HashOpenFile(int fd);
