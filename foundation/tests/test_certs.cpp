/*
 * Builds RSA keys and X.509 certificates with OpenSSL and turns them into PEM text and back.
 * MakeCertificate fills in a certificate, adds extensions through AddExtension and signs it last.
 * The PEM writers go through a memory BIO that BioText copies out. TestTlsIdentity::Make chains
 * two calls: a self-signed authority, then a server certificate signed by the authority's key.
 */
#include "foundation/tests/test_certs.h"

#include <openssl/encoder.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <atomic>

namespace {

constexpr unsigned kKeyBits = 2048;
// Ten years of 365 days, 315,360,000 seconds after the moment of signing.
constexpr long kValiditySeconds = 10L * 365 * 24 * 3600;

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

// The pointer belongs to the BIO, so the text is copied out before the BIO is freed.
std::string BioText(BIO* bio)
{
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(length));
}

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // A null issuer makes the certificate stand as its own issuer, as a self-signed authority
    // needs.
    X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    // A value the parser rejects leaves the certificate without that extension, and no error is
    // reported.
    if (!extension) return;
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

}  // namespace

EvpKeyPtr GenerateRsaKey()
{
    return EvpKeyPtr(EVP_RSA_gen(kKeyBits));
}

X509Ptr MakeCertificate(EVP_PKEY* subjectKey, EVP_PKEY* issuerKey, X509* issuer, bool authority,
                        const char* commonName, const char* subjectAltName)
{
    // Shared by every call, so each certificate made in the process gets its own serial number,
    // starting at 1.
    static std::atomic<long> serial{1};
    X509Ptr certificate(X509_new());
    // Version field 2 is X.509 version 3, which the extensions below require.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial++);
    // Valid from one hour before now, so a verifier whose clock lags slightly still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValiditySeconds);
    X509_set_pubkey(certificate.get(), subjectKey);
    if (commonName != nullptr) {
        X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    }
    X509_set_issuer_name(certificate.get(),
                         issuer ? X509_get_subject_name(issuer) : X509_get_subject_name(certificate.get()));
    AddExtension(certificate.get(), issuer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    AddExtension(certificate.get(), issuer, NID_subject_key_identifier, "hash");
    if (subjectAltName != nullptr) AddExtension(certificate.get(), issuer, NID_subject_alt_name, subjectAltName);
    // Signing must follow every other field, since the signature covers them all.
    X509_sign(certificate.get(), issuerKey, EVP_sha256());
    return certificate;
}

std::string CertificatePem(X509* certificate)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), certificate);
    return BioText(bio.get());
}

std::string PrivateKeyPem(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // Traditional form with no cipher: an unencrypted key, for RSA the PKCS#1 "RSA PRIVATE KEY"
    // block.
    PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    return BioText(bio.get());
}

std::string RsaPublicKeyPem(EVP_PKEY* key)
{
    std::string text;
    OSSL_ENCODER_CTX* encoder =
        OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_PUBLIC_KEY, "PEM", "type-specific", nullptr);
    unsigned char* data = nullptr;
    size_t length = 0;
    // Any failure, including no encoder for the key, yields an empty string.
    if (encoder && OSSL_ENCODER_to_data(encoder, &data, &length) == 1) {
        text.assign(reinterpret_cast<char*>(data), length);
        OPENSSL_free(data);
    }
    OSSL_ENCODER_CTX_free(encoder);
    return text;
}

X509Ptr CertificateFromPem(const std::string& pem)
{
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

TestTlsIdentity TestTlsIdentity::Make(const char* authorityName)
{
    TestTlsIdentity identity;
    identity.authorityKey = GenerateRsaKey();
    // The authority's own key serves as both subject and issuer key, with CA:TRUE.
    identity.authority = MakeCertificate(identity.authorityKey.get(), identity.authorityKey.get(), nullptr, true,
                                         authorityName);
    identity.serverKey = GenerateRsaKey();
    identity.server = MakeCertificate(identity.serverKey.get(), identity.authorityKey.get(), identity.authority.get(),
                                      false, "127.0.0.1", "IP:127.0.0.1,DNS:localhost");
    return identity;
}

const TestTlsIdentity& TestTlsIdentity::Shared()
{
    // A function-local static: made once on first use, even with concurrent callers, and kept
    // until exit.
    static const TestTlsIdentity identity = Make("Loopback Test Authority");
    return identity;
}
