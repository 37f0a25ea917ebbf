// Keys and certificates for tests: RSA keys and X.509 certificates signed by a root, written
// as PEM text (the fake device and its pairing records), and a TLS identity for the loopback
// test servers.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

struct EvpKeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using EvpKeyPtr = std::unique_ptr<EVP_PKEY, EvpKeyDeleter>;
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

EvpKeyPtr GenerateRsaKey();
// A certificate for subjectKey signed by issuerKey; issuer null means self-signed. The
// subject's common name and alternative names ("IP:127.0.0.1,DNS:localhost") are optional.
X509Ptr MakeCertificate(EVP_PKEY* subjectKey, EVP_PKEY* issuerKey, X509* issuer, bool authority,
                        const char* commonName = nullptr, const char* subjectAltName = nullptr);

std::string CertificatePem(X509* certificate);
std::string PrivateKeyPem(EVP_PKEY* key);
// PKCS#1 "RSA PUBLIC KEY" text, the form of a device's DevicePublicKey value.
std::string RsaPublicKeyPem(EVP_PKEY* key);
X509Ptr CertificateFromPem(const std::string& pem);

// A certificate authority and a server certificate it signed for 127.0.0.1 and localhost.
struct TestTlsIdentity {
    EvpKeyPtr authorityKey;
    X509Ptr authority;
    EvpKeyPtr serverKey;
    X509Ptr server;

    // The authority's certificate: what a client trusts to accept the server.
    std::string AuthorityPem() const { return CertificatePem(authority.get()); }

    static TestTlsIdentity Make(const char* authorityName);
    // One identity made on first use and shared by the whole test program.
    static const TestTlsIdentity& Shared();
};
