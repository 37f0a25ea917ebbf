// The signing side of verified downloads, for tests and benches: an Ed25519 key pair made
// on the spot and the detached signature files the download service would publish.
#pragma once

#include "foundation/net/net_config.h"
#include "foundation/tests/test_certs.h"

#include <string>
#include <string_view>

class TestSigningKey {
public:
    TestSigningKey();

    // The public key as "server.ini" [Server] "DownloadSigningKey" holds it: base64 of its
    // 32 raw bytes.
    std::string PublicKeyBase64() const;
    // The signature file of the bytes: the base64 text of the Ed25519 signature of their
    // SHA-512 digest, with a line feed.
    std::string SignatureFile(std::string_view bytes) const;
    // The same for a digest computed elsewhere (the bench's gigabyte).
    std::string SignatureFileOfDigest(const unsigned char (&digest)[64]) const;

private:
    EvpKeyPtr m_key;
};

// The key's public half as the process's download signing key while the object lives; the
// earlier network settings come back afterwards.
class ScopedDownloadSigningKey {
public:
    explicit ScopedDownloadSigningKey(const TestSigningKey& key) : m_saved(GetNetConfig())
    {
        NetConfig config = m_saved;
        config.downloadSigningKey = key.PublicKeyBase64();
        SetNetConfig(config);
    }
    ~ScopedDownloadSigningKey() { SetNetConfig(m_saved); }
    ScopedDownloadSigningKey(const ScopedDownloadSigningKey&) = delete;
    ScopedDownloadSigningKey& operator=(const ScopedDownloadSigningKey&) = delete;

private:
    NetConfig m_saved;
};
