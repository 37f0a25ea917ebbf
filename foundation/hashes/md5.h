// MD5 (RFC 1321), written here; used for lower-case hexadecimal digests of texts (request
// signatures, update checks, cache and folder names). Never use it for anything new.
#pragma once

#include <cstddef>
#include <cstdint>

class MD5_CTX {
public:
    MD5_CTX();
    virtual ~MD5_CTX();

    MD5_CTX(const MD5_CTX&) = delete;
    MD5_CTX& operator=(const MD5_CTX&) = delete;

    void Update(const void* data, std::size_t size);
    // Writes the 16-byte digest and returns the context to its initial state.
    void Final(std::uint8_t digest[16]);

private:
    void Restart();
    void Transform(const std::uint8_t block[64]);

    std::uint32_t state_[4];
    std::uint32_t count_[2];  // message length in bits, low half first
    std::uint8_t buffer_[64];
    std::uint8_t padding_[64];
};

// Writes the digest of the zero-terminated text as 32 lower-case hexadecimal digits into
// output: the whole buffer is zeroed first and at most outputSize - 1 digits are copied, so
// the text is always terminated and is cut when the buffer is shorter than 33 bytes. A null
// output receives nothing.
void Md5Hex(const char* text, char* output, std::size_t outputSize);
