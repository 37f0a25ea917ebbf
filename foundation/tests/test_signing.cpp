/*
 * Makes an Ed25519 key with OpenSSL and writes base64 text of its raw public key and of its
 * signature over a SHA-512 digest of given bytes, the signature text ending in a line feed.
 */
#include "foundation/tests/test_signing.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace {

std::string Base64(const unsigned char* bytes, std::size_t count)
{
    // EVP_EncodeBlock writes 4 characters per started group of 3 bytes plus a closing NUL, which
    // the resize drops: a 64-byte signature needs 89 bytes and keeps 88.
    std::string text(4 * ((count + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, static_cast<int>(count));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

} // namespace

TestSigningKey::TestSigningKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))
{
    if (!m_key) throw std::runtime_error("no Ed25519 key");
}

std::string TestSigningKey::PublicKeyBase64() const
{
    unsigned char raw[32];
    std::size_t length = sizeof(raw);
    EVP_PKEY_get_raw_public_key(m_key.get(), raw, &length);
    return Base64(raw, length);
}

std::string TestSigningKey::SignatureFile(std::string_view bytes) const
{
    unsigned char digest[64];
    SHA512(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return SignatureFileOfDigest(digest);
}

std::string TestSigningKey::SignatureFileOfDigest(const unsigned char (&digest)[64]) const
{
    unsigned char signature[64];
    std::size_t length = sizeof(signature);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Ed25519 takes no separate digest, so the init gets none and the one-shot EVP_DigestSign
    // signs the 64 digest bytes as its message.
    const bool signedOk = context != nullptr &&
                          EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key.get()) == 1 &&
                          EVP_DigestSign(context, signature, &length, digest, sizeof(digest)) == 1;
    EVP_MD_CTX_free(context);
    if (!signedOk) throw std::runtime_error("Ed25519 signing failed");
    return Base64(signature, length) + "\n";
}
