// CBackupDecryptor: Manifest.plist, keybag, "Manifest.db" and the pass over the files.
#include "backup/decrypt/backup_decryptor.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "backup/decrypt/aes_key_unwrap.h"
#include "backup/decrypt/backup_key_derivation.h"
#include "platform/binary/byte_reader.h"
#include "backup/decrypt/decrypt_limits.h"
#include "backup/decrypt/file_decrypt_pool.h"
#include "backup/decrypt/file_record_key.h"
#include "backup/decrypt/keybag.h"
#include "backup/decrypt/plist_holder.h"
#include "backup/files/private_folders.h"
#include "backup/files/unique_fd.h"
#include "foundation/diagnostics/log.h"

CBackupDecryptor theBackupDecryptor;

namespace {

constexpr std::size_t kFileIdLength = 40;
constexpr int kFirstManifestDbVersion = 10;

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteHolder = std::unique_ptr<sqlite3, SqliteCloser>;
using StatementHolder = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

bool ReadWholeFile(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& bytes)
{
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!fd || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > limit)
        return false;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool WritePrivateFile(const std::string& path, const char* bytes, std::size_t size)
{
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                     S_IRUSR | S_IWUSR));
    if (!fd)
        return false;
    while (size > 0) {
        const ssize_t put = write(fd.get(), bytes, size);
        if (put <= 0)
            return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return close(fd.release()) == 0;
}

bool WriteBinaryPlist(const std::string& path, plist_t root)
{
    char* bytes = nullptr;
    std::uint32_t size = 0;
    plist_to_bin(root, &bytes, &size);
    if (!bytes)
        return false;
    const std::unique_ptr<char, decltype(&plist_to_bin_free)> owned(bytes, &plist_to_bin_free);
    return WritePrivateFile(path, bytes, size);
}

std::span<const std::uint8_t> DictData(plist_t dict, const char* key)
{
    return DataBytes(DictItem(dict, key, PLIST_DATA));
}

// File ids become paths: exactly 40 hexadecimal digits, nothing else.
bool IsFileId(const unsigned char* text, int length)
{
    if (!text || length != static_cast<int>(kFileIdLength))
        return false;
    for (int i = 0; i < length; ++i) {
        if (!std::isxdigit(text[i]))
            return false;
    }
    return true;
}

bool QueryOk(sqlite3* db, const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return false;
    const StatementHolder statement(raw);
    return sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_type(raw, 0) == SQLITE_TEXT &&
           std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)), "ok") == 0;
}

std::int64_t QueryCount(sqlite3* db, const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return 0;
    const StatementHolder statement(raw);
    return sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int64(raw, 0) : 0;
}

// The decrypted manifest is outside input: opened read-only and checked the way SQLite
// advises for untrusted database files.
SqliteHolder OpenManifestDb(const std::string& path)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    SqliteHolder db(raw);
    if (opened != SQLITE_OK ||
        sqlite3_exec(raw, "PRAGMA cell_size_check=ON; PRAGMA mmap_size=0;", nullptr, nullptr,
                     nullptr) != SQLITE_OK ||
        !QueryOk(raw, "PRAGMA quick_check"))
        return nullptr;
    return db;
}

}  // namespace

bool CBackupDecryptor::Decrypt(const std::string& backupFolder, const std::string& outputFolder,
                               SecretBytes& password, int iosMajorVersion, bool& passwordAccepted)
{
    passwordAccepted = false;
    statistics_ = {};
    backupFolder_ = backupFolder;
    outputFolder_ = outputFolder;
    iosMajorVersion_ = iosMajorVersion;
    password_.swap(password);
    WipeSecret(password);
    struct KeyWiper {
        CBackupDecryptor& owner;
        ~KeyWiper()
        {
            WipeSecret(owner.password_);
            owner.classKeys_.clear();
        }
    } wiper{*this};

    std::vector<std::uint8_t> plistBytes;
    if (!ReadWholeFile(backupFolder_ + "Manifest.plist", kMaxManifestPlistBytes, plistBytes))
        return false;
    const PlistHolder manifest = ParsePlist(plistBytes);
    plist_t encrypted = DictItem(manifest.get(), "IsEncrypted", PLIST_BOOLEAN);
    std::uint8_t isEncrypted = 0;
    if (encrypted)
        plist_get_bool_val(encrypted, &isEncrypted);
    if (!isEncrypted)
        return false;
    const auto manifestKey = DictData(manifest.get(), "ManifestKey");
    const auto keybag = DictData(manifest.get(), "BackupKeyBag");
    if (manifestKey.empty() || keybag.empty())
        return false;

    if (!UnlockKeybag(keybag, manifestKey, passwordAccepted))
        return false;

    plist_dict_set_item(manifest.get(), "IsEncrypted", plist_new_bool(0));
    return WriteBinaryPlist(outputFolder_ + "/Manifest.plist", manifest.get());
}

bool CBackupDecryptor::UnlockKeybag(std::span<const std::uint8_t> keybagBytes,
                                    std::span<const std::uint8_t> manifestKey,
                                    bool& passwordAccepted)
{
    Keybag keybag;
    const KeybagStatus parsed = ParseKeybag(keybagBytes, keybag);
    if (parsed != KeybagStatus::kOk) {
        WriteLogLineA("Decrypt: keybag refused (%d)", static_cast<int>(parsed));
        return false;
    }
    passwordAccepted = true;

    SecretBytes passcodeKey;
    const auto kdfStart = std::chrono::steady_clock::now();
    const KdfStatus derived = DerivePasscodeKey(keybag, password_, passcodeKey);
    statistics_.kdfEnd = std::chrono::steady_clock::now();
    statistics_.kdfTime = statistics_.kdfEnd - kdfStart;
    WipeSecret(password_);
    if (derived != KdfStatus::kOk) {
        WriteLogLineA("Decrypt: keybag gives no key (%d)", static_cast<int>(derived));
        return false;
    }

    if (!UnwrapClassKeys(keybag.classes, passcodeKey, classKeys_)) {
        passwordAccepted = false;
        return false;
    }

    ByteReader manifestKeyReader(manifestKey);
    const std::uint32_t manifestClass = manifestKeyReader.U32Le();
    const auto wrapped = manifestKeyReader.Bytes(manifestKeyReader.Remaining());
    const auto classKey = classKeys_.find(manifestClass);
    if (!manifestKeyReader.ok() || classKey == classKeys_.end()) {
        WriteLogLineA("Decrypt: no key for the manifest (class %u)", manifestClass);
        return false;
    }
    const auto dbKey = AesKeyUnwrap(wrapped.data(), wrapped.size(), classKey->second.data());
    if (!dbKey) {
        WriteLogLineA("Decrypt: the manifest key does not unwrap");
        return false;
    }

    const std::string manifestDb = outputFolder_ + "/Manifest.db";
    std::uint64_t dbBytes = 0;
    if (!AesCbcDecryptFile(backupFolder_ + "Manifest.db", manifestDb, dbKey->data(), dbKey->size(),
                           PlainLength{PlainLength::Rule::kSqlitePages, 0}, &dbBytes)) {
        WriteLogLineA("Decrypt: Manifest.db could not be decrypted");
        return false;
    }
    statistics_.bytesWritten += dbBytes;
    return DecryptFiles(manifestDb);
}

bool CBackupDecryptor::DecryptFiles(const std::string& manifestDbPath)
{
    const SqliteHolder db = OpenManifestDb(manifestDbPath);
    if (!db || QueryCount(db.get(), "select count(*) as total_row from \"Files\"") == 0) {
        WriteLogLineA("Decrypt: Manifest.db has no readable file list");
        return false;
    }
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), "select fileID,file from \"Files\" ORDER BY fileID", -1, &raw,
                           nullptr) != SQLITE_OK)
        return false;
    const StatementHolder rows(raw);

    const bool byPrefixFolder = iosMajorVersion_ >= kFirstManifestDbVersion;
    std::set<std::string> createdFolders;
    std::uint64_t failedHere = 0;
    std::uint64_t rowNumber = 0;
    FileDecryptPool pool;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
        ++rowNumber;
        const auto* idText = sqlite3_column_text(raw, 0);
        if (sqlite3_column_type(raw, 0) != SQLITE_TEXT ||
            !IsFileId(idText, sqlite3_column_bytes(raw, 0))) {
            WriteLogLineA("Decrypt: row %llu has no valid file id",
                          static_cast<unsigned long long>(rowNumber));
            ++failedHere;
            continue;
        }
        const std::string fileId(reinterpret_cast<const char*>(idText), kFileIdLength);
        const std::string prefix = fileId.substr(0, 2);
        const std::string source =
            byPrefixFolder ? backupFolder_ + prefix + "/" + fileId : backupFolder_ + fileId;
        const std::string folder = byPrefixFolder ? outputFolder_ + "/" + prefix : outputFolder_;
        if (createdFolders.insert(folder).second && !CreatePrivateFolders(folder)) {
            WriteLogLineA("Decrypt: folder for %s could not be created", fileId.c_str());
            ++failedHere;
            continue;
        }

        const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(raw, 1));
        const int blobSize = sqlite3_column_bytes(raw, 1);
        const FileRecordKey record =
            sqlite3_column_type(raw, 1) == SQLITE_BLOB
                ? ReadFileRecordKey({blob, static_cast<std::size_t>(blobSize)})
                : FileRecordKey{};
        if (record.kind == FileRecordKey::Kind::kDirectory ||
            record.kind == FileRecordKey::Kind::kNoData)
            continue;
        const auto classKey = classKeys_.find(record.protectionClass);
        std::optional<SecretBytes> fileKey;
        if (record.kind == FileRecordKey::Kind::kEncrypted && classKey != classKeys_.end())
            fileKey = AesKeyUnwrap(record.wrappedKey.data(), record.wrappedKey.size(),
                                   classKey->second.data());
        if (!fileKey) {
            WriteLogLineA("Decrypt: file %s has no usable key", fileId.c_str());
            ++failedHere;
            continue;
        }
        pool.Submit(FileDecryptJob{fileId, source, folder + "/" + fileId, std::move(*fileKey),
                                   record.size});
    }
    const FileDecryptTotals totals = pool.Finish();
    statistics_.filesDecrypted = totals.decrypted;
    statistics_.filesFailed = totals.failed + failedHere;
    statistics_.bytesWritten += totals.bytes;
    if (statistics_.filesFailed != 0)
        WriteLogLineA("Decrypt: %llu files could not be decrypted",
                      static_cast<unsigned long long>(statistics_.filesFailed));
    if (step != SQLITE_DONE) {
        WriteLogLineA("Decrypt: reading Manifest.db stopped (%d)", step);
        return false;
    }
    return true;
}
