// The two AES decryptions of CBackupDecryptor: ECB for key unwrapping, CBC for files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <crypto++/aes.h>
#include <crypto++/modes.h>

#include <cstring>
#include <vector>

#include "backup/decrypt/backup_decryptor.h"
#include "backup/decrypt/decrypt_limits.h"
#include "platform/files/unique_fd.h"

namespace {

constexpr std::size_t kBlock = CryptoPP::AES::BLOCKSIZE;
constexpr char kSqliteMagic[] = "SQLite format 3";  // with its zero: 16 bytes
// Offset of the big-endian two-byte page size in the SQLite header.
constexpr std::size_t kSqlitePageSizeOffset = 16;
constexpr std::uint32_t kMinSqlitePage = 512;
constexpr std::uint32_t kMaxSqlitePage = 65536;

// Reads until the buffer is full or the file ends; -1 on a read error.
ssize_t ReadFull(int fd, std::uint8_t* buffer, std::size_t size)
{
    std::size_t done = 0;
    // Loops because read may return fewer bytes than asked; an interrupted read is retried, and a
    // short total means the file ended.
    while (done < size) {
        const ssize_t got = read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool WriteFull(int fd, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = write(fd, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure, so the loop cannot spin without progress.
        if (put <= 0)
            return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// The length of a decrypted database: whole pages of the size its header names.
std::optional<std::uint64_t> SqlitePagesLength(const std::uint8_t* plain, std::size_t available,
                                                std::uint64_t cipherLength)
{
    // Needs the 16 magic bytes plus the two page-size bytes after them; the comparison includes
    // the magic's terminating zero.
    if (available < kSqlitePageSizeOffset + 2 ||
        std::memcmp(plain, kSqliteMagic, sizeof kSqliteMagic) != 0)
        return std::nullopt;
    std::uint32_t pageSize = std::uint32_t{plain[kSqlitePageSizeOffset]} << 8 |
                             plain[kSqlitePageSizeOffset + 1];
    // The SQLite header stores 1 for a 65536-byte page, since that size does not fit in two bytes.
    if (pageSize == 1)
        pageSize = kMaxSqlitePage;
    // Only powers of two from 512 to 65536 pass; e.g. 4096 & 4095 is 0, while 3000 fails.
    if (pageSize < kMinSqlitePage || pageSize > kMaxSqlitePage || (pageSize & (pageSize - 1)) != 0)
        return std::nullopt;
    // Rounds the cipher length down to whole pages, dropping the padding; e.g. 8208 cipher bytes
    // with 4096-byte pages give 8192.
    const std::uint64_t length = cipherLength / pageSize * pageSize;
    if (length == 0)
        return std::nullopt;
    return length;
}

bool DecryptStream(int source, int destination, std::uint64_t cipherLength,
                   const std::uint8_t* key, std::size_t keyLength, const PlainLength& length,
                   std::uint64_t& written)
{
    // One cipher object carries the CBC chain across buffers, so each buffer continues from the
    // last ciphertext block of the one before.
    const std::uint8_t zeroIv[kBlock] = {};
    CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption cipher;
    cipher.SetKeyWithIV(key, keyLength, zeroIv, kBlock);

    std::optional<std::uint64_t> plainLength;
    // With a record size the plain length is known up front; otherwise it is taken from the first
    // decrypted buffer's SQLite header.
    if (length.rule == PlainLength::Rule::kRecordSize)
        plainLength = length.size;

    // One buffer per worker thread for all its files: a fresh megabyte per file would cost
    // a page fault per page of it.
    thread_local std::vector<std::uint8_t> buffer(kDecryptBufferBytes);
    std::uint64_t read = 0;
    for (;;) {
        const ssize_t got = ReadFull(source, buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        const auto count = static_cast<std::size_t>(got);
        read += count;
        if (count % kBlock != 0 || read > cipherLength)
            return false;  // the file changed under us
        cipher.ProcessData(buffer.data(), buffer.data(), count);
        if (!plainLength) {
            plainLength = SqlitePagesLength(buffer.data(), count, cipherLength);
            if (!plainLength)
                return false;
        }
        // Writes only up to the plain length, so padding is dropped; e.g. a plain length of 1000
        // from 1008 cipher bytes writes 1000.
        const std::uint64_t keep = std::min<std::uint64_t>(count, *plainLength - written);
        if (!WriteFull(destination, buffer.data(), static_cast<std::size_t>(keep)))
            return false;
        written += keep;
    }
    // Succeeds only when the whole file was read as fstat measured it and exactly the plain length
    // was written.
    return read == cipherLength && plainLength && written == *plainLength;
}

}  // namespace

std::optional<SecretBytes> CBackupDecryptor::AesEcbDecrypt(const std::uint8_t* bytes,
                                                           std::size_t length,
                                                           const std::uint8_t* key,
                                                           std::size_t keyLength)
{
    // ECB needs whole 16-byte blocks; another length is refused before any key setup.
    if (length % kBlock != 0)
        return std::nullopt;
    // Crypto++ throws on a key length AES does not accept, and that becomes no value.
    try {
        CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption cipher(key, keyLength);
        SecretBytes plain(length);
        cipher.ProcessData(plain.data(), bytes, length);
        return plain;
    } catch (const CryptoPP::Exception&) {
        return std::nullopt;
    }
}

bool CBackupDecryptor::AesCbcDecryptFile(int source, const std::string& destination, const std::uint8_t* key,
                                         std::size_t keyLength, const PlainLength& length, std::uint64_t* plainBytes)
{
    if (plainBytes)
        *plainBytes = 0;
    struct stat info {};
    // Only a regular file is decrypted, since its fstat size is what the stream is checked
    // against.
    if (fstat(source, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const auto cipherLength = static_cast<std::uint64_t>(info.st_size);
    if (cipherLength % kBlock != 0)
        return false;
    // The recorded size must fit in the cipher and leave at most one block of padding; e.g. 1008
    // cipher bytes accept sizes 992 to 1008.
    if (length.rule == PlainLength::Rule::kRecordSize &&
        (length.size > cipherLength || cipherLength - length.size > kBlock))
        return false;
    posix_fadvise(source, 0, 0, POSIX_FADV_SEQUENTIAL);

    // O_NOFOLLOW fails on a symbolic link at the destination, O_TRUNC empties an existing file,
    // and the mode is owner read and write.
    UniqueFd out(open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                      S_IRUSR | S_IWUSR));
    if (!out)
        return false;
    std::uint64_t written = 0;
    bool ok = false;
    // Crypto++ exceptions become a plain failure, so the partial output is still removed below.
    try {
        ok = DecryptStream(source, out.get(), cipherLength, key, keyLength, length, written);
    } catch (const CryptoPP::Exception&) {
        ok = false;
    }
    // The close result counts too: a failed close makes the whole decryption fail.
    if (close(out.release()) != 0)
        ok = false;
    if (!ok) {
        // A failed decryption leaves no partial output file behind.
        unlink(destination.c_str());
        return false;
    }
    // plainBytes stays 0 on every failure, since it was cleared at the start.
    if (plainBytes)
        *plainBytes = written;
    return true;
}
