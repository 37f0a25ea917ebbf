// Keys and certificates of the fake device and of the pairing records that tests hand to
// it: RSA keys, X.509 certificates signed by a root, all written as PEM text.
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
// A certificate for subjectKey signed by issuerKey; issuer null means self-signed.
X509Ptr MakeCertificate(EVP_PKEY* subjectKey, EVP_PKEY* issuerKey, X509* issuer, bool authority);

std::string CertificatePem(X509* certificate);
std::string PrivateKeyPem(EVP_PKEY* key);
// PKCS#1 "RSA PUBLIC KEY" text, the form of a device's DevicePublicKey value.
std::string RsaPublicKeyPem(EVP_PKEY* key);
X509Ptr CertificateFromPem(const std::string& pem);
