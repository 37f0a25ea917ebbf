// Test side: writes a backup folder encrypted the way iOS does it (keybag with class keys
// wrapped by the passcode key, a wrapped "ManifestKey", "Manifest.db" and every file in
// AES-256-CBC with PKCS#7 padding and a zero IV, file keys in keyed archives).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <crypto++/osrng.h>
#include <plist/plist.h>
#include <sqlite3.h>

#include "backup/decrypt/secret_bytes.h"

struct SyntheticBackupOptions {
    std::string password = "secret";
    std::uint32_t dpic = 3;  // PBKDF2-HMAC-SHA256 rounds
    std::uint32_t iter = 2;  // PBKDF2-HMAC-SHA1 rounds
    int iosMajorVersion = 14;  // 10 and above: files in two-character folders
    bool withManifestKey = true;
    std::uint32_t manifestClass = 4;
    // Damage for hostile cases: a class's wrapped key replaced by that many bytes, and
    // edits of the keybag's bytes, of "Manifest.plist" and of the plain "Manifest.db"
    // before it is encrypted.
    std::map<std::uint32_t, std::size_t> wrappedKeyLength{};
    std::function<void(std::vector<std::uint8_t>&)> editKeybag{};
    std::function<void(plist_t)> editManifestPlist{};
    std::function<void(sqlite3*)> editManifestDb{};
};

struct SyntheticFile {
    enum class Kind { kFile, kDirectory, kLink, kNoKey };
    enum class Damage { kNone, kMissing, kShortened, kWrongKey };
    std::string fileId{};
    std::string content{};
    Kind kind = Kind::kFile;
    Damage damage = Damage::kNone;
    std::optional<std::uint32_t> protectionClass = 3;  // none: only the key prefix names it
    bool keyByReference = false;  // "NS.data" as a UID to a data object, as real backups do
};

class EncryptedBackupBuilder {
public:
    EncryptedBackupBuilder(std::string folder, SyntheticBackupOptions options);
    ~EncryptedBackupBuilder();
    EncryptedBackupBuilder(const EncryptedBackupBuilder&) = delete;
    EncryptedBackupBuilder& operator=(const EncryptedBackupBuilder&) = delete;

    // Encrypts the file into the backup now and records its row.
    void AddFile(const SyntheticFile& file);
    // Writes "Manifest.db" (encrypted) and "Manifest.plist".
    void Finish();

    std::vector<std::uint8_t> Keybag() const;

private:
    std::string folder_;
    SyntheticBackupOptions options_;
    CryptoPP::AutoSeededRandomPool random_;
    SecretBytes classKeys_[13];  // 1..11 in the keybag; 12 a class the keybag lacks
    std::string plainDbPath_;
    sqlite3* db_ = nullptr;
};

// The keyed archive of a file record, as stored in the "file" column; `wrappedKey` is used
// for Kind::kFile only.
std::vector<std::uint8_t> FileRecordArchive(const SyntheticFile& file, std::uint64_t size,
                                            const std::vector<std::uint8_t>& wrappedKey);
// RFC 3394 wrap with a 32-byte key-encryption key.
std::vector<std::uint8_t> AesKeyWrap(const SecretBytes& key, const std::uint8_t* kek);
// AES-256-CBC, zero IV, PKCS#7 padding.
std::vector<std::uint8_t> EncryptCbcPadded(const std::string& plain, const SecretBytes& key);
// Helpers shared by the tests.
std::vector<std::uint8_t> HexBytes(const std::string& hex);
std::string ReadFileText(const std::string& path);
