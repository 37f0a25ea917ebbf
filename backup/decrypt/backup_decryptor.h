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

// Why the backup's key data cannot be used: a third outcome beside a wrong password and a
// decryption that ran. No password can help, so the user is told and not asked again.
enum class KeyDataDamage {
    kNone,
    kManifestPlistUnreadable,  // "Manifest.plist" missing, refused or unreadable
    kManifestPlistDamaged,     // no property list within the reader's limits
    kNotEncrypted,             // "IsEncrypted" missing, no boolean, or false
    kNoManifestKey,            // "ManifestKey" missing or no data
    kNoKeybag,                 // "BackupKeyBag" missing or no data
    kKeybagTooLarge,           // over kMaxKeybagBytes
    kKeybagTooManyClasses,     // over kMaxKeybagClasses
    kKeybagParameters,         // "DPSL", "DPIC", "SALT" or "ITER" missing
    kKeybagIterations,         // an iteration count of 0 or over kMaxKdfIterations
    kNoClassKeys,              // no class key the password could unwrap (none, or all mis-sized)
    kManifestKey,              // the manifest's key names a class without key, or does not unwrap
};

// One word per damage, for logs and bench output ("manifest_key").
const char* KeyDataDamageName(KeyDataDamage damage);

// What the last Decrypt did; counts are of payload files ("Manifest.db" not counted).
struct DecryptStatistics {
    std::uint64_t filesDecrypted = 0;
    std::uint64_t filesFailed = 0;   // there, but not decrypted (no key, damaged, unwritable)
    std::uint64_t filesMissing = 0;  // listed in "Manifest.db", absent from the backup folder
    std::uint64_t bytesWritten = 0;  // plaintext bytes of "Manifest.db" and the payload files
    std::chrono::steady_clock::duration kdfTime{};  // the two PBKDF2 steps
    std::chrono::steady_clock::time_point kdfEnd{};
};

class CBackupDecryptor {
public:
    // Decrypts the backup in `backupFolder` (ending with "/") into `outputFolder` (no
    // trailing slash; it exists). The password is taken over and wiped. `passwordAccepted`
    // becomes true exactly when the password unwraps at least one class key; when the key
    // data is damaged (Damage()) no password is checked. True when "Manifest.db" and the
    // pass over the files succeeded and at least one file (or none was to be) decrypted;
    // only then is the copy marked as a backup ("Manifest.plist" written). Files that
    // failed or are missing are logged by id and counted in Statistics().
    bool Decrypt(const std::string& backupFolder, const std::string& outputFolder,
                 SecretBytes& password, int iosMajorVersion, bool& passwordAccepted);

    const DecryptStatistics& Statistics() const { return statistics_; }
    // Why the last Decrypt could not use the key data; kNone when it could.
    KeyDataDamage Damage() const { return damage_; }
    // True when the last Decrypt found the backup's file list ("Manifest.db") missing,
    // cut short or damaged: no password can help there either.
    bool FileListDamaged() const { return fileListDamaged_; }

    // AES-CBC (zero IV, no padding removed by the cipher) from an open regular file to a
    // file through a streaming buffer; the output is cut where `length` says. False for a
    // source whose length is no multiple of 16 or does not fit `length`, or on a cipher or
    // write error; the destination is then removed. `plainBytes` receives the bytes written.
    static bool AesCbcDecryptFile(int source, const std::string& destination, const std::uint8_t* key,
                                  std::size_t keyLength, const PlainLength& length,
                                  std::uint64_t* plainBytes = nullptr);

    // AES-ECB without padding; none on a cipher error (bad key length, partial block).
    static std::optional<SecretBytes> AesEcbDecrypt(const std::uint8_t* bytes, std::size_t length,
                                                    const std::uint8_t* key, std::size_t keyLength);

private:
    // Reads the keybag and unwraps the class keys; sets passwordAccepted when one unwraps.
    bool UnlockKeybag(std::span<const std::uint8_t> keybagBytes, bool& passwordAccepted);
    // Unwraps the manifest's key and decrypts "Manifest.db" into the output folder.
    bool DecryptManifestDb(std::span<const std::uint8_t> manifestKey);
    bool DecryptFiles(const std::string& manifestDbPath);
    bool Damaged(KeyDataDamage damage, const std::string& detail);
    bool FileListDamage(const std::string& detail);

    SecretBytes password_;
    std::string outputFolder_;
    std::string backupFolder_;
    int iosMajorVersion_ = 0;
    ClassKeys classKeys_;
    DecryptStatistics statistics_;
    KeyDataDamage damage_ = KeyDataDamage::kNone;
    bool fileListDamaged_ = false;
};

// The one decryptor of the process; one decryption runs at a time (its dialog is modal).
extern CBackupDecryptor theBackupDecryptor;
