// Decryption of an encrypted device backup into a plain copy that the manifest reader,
// the scan and the export read like any unencrypted backup.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "backup/decrypt/class_keys.h"
#include "backup/decrypt/secret_bytes.h"

// Where a decrypted file ends: the cipher text carries up to one block of padding.
struct PlainLength {
    enum class Rule {
        kRecordSize,   // the "Size" of the file record: 0 to 16 bytes shorter than the cipher text
        kSqlitePages,  // a whole number of the database pages named in the SQLite header
    };
    Rule rule = Rule::kRecordSize;
    std::uint64_t size = 0;  // for kRecordSize
};

// What the last Decrypt did; counts are of payload files ("Manifest.db" not counted).
struct DecryptStatistics {
    std::uint64_t filesDecrypted = 0;
    std::uint64_t filesFailed = 0;
    std::uint64_t bytesWritten = 0;  // plaintext bytes of "Manifest.db" and the payload files
    std::chrono::steady_clock::duration kdfTime{};  // the two PBKDF2 steps
    std::chrono::steady_clock::time_point kdfEnd{};
};

class CBackupDecryptor {
public:
    // Decrypts the backup in `backupFolder` (ending with "/") into `outputFolder` (no
    // trailing slash; it exists). The password is taken over and wiped. `passwordAccepted`
    // becomes true once the keybag is read and falls back to false when a class key fails
    // to unwrap (a wrong password). True when "Manifest.db" and the pass over the files
    // succeeded; files that failed are logged by id and counted in Statistics().
    bool Decrypt(const std::string& backupFolder, const std::string& outputFolder,
                 SecretBytes& password, int iosMajorVersion, bool& passwordAccepted);

    const DecryptStatistics& Statistics() const { return statistics_; }

    // AES-CBC (zero IV, no padding removed by the cipher) from file to file through a
    // streaming buffer; the output is cut where `length` says. False for a source that is
    // no regular file, whose length is no multiple of 16 or does not fit `length`, or on a
    // cipher or write error; the destination is then removed. `plainBytes` receives the
    // bytes written.
    static bool AesCbcDecryptFile(const std::string& source, const std::string& destination,
                                  const std::uint8_t* key, std::size_t keyLength,
                                  const PlainLength& length, std::uint64_t* plainBytes = nullptr);

    // AES-ECB without padding; none on a cipher error (bad key length, partial block).
    static std::optional<SecretBytes> AesEcbDecrypt(const std::uint8_t* bytes, std::size_t length,
                                                    const std::uint8_t* key, std::size_t keyLength);

private:
    bool UnlockKeybag(std::span<const std::uint8_t> keybagBytes,
                      std::span<const std::uint8_t> manifestKey, bool& passwordAccepted);
    bool DecryptFiles(const std::string& manifestDbPath);

    SecretBytes password_;
    std::string outputFolder_;
    std::string backupFolder_;
    int iosMajorVersion_ = 0;
    ClassKeys classKeys_;
    DecryptStatistics statistics_;
};

// The one decryptor of the process; one decryption runs at a time (its dialog is modal).
extern CBackupDecryptor theBackupDecryptor;
