// CBackupDecryptor: Manifest.plist, keybag, "Manifest.db" and the pass over the files.
#include "backup/decrypt/backup_decryptor.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "backup/decrypt/aes_key_unwrap.h"
#include "backup/decrypt/backup_key_derivation.h"
#include "backup/decrypt/decrypt_limits.h"
#include "backup/decrypt/file_decrypt_pool.h"
#include "backup/decrypt/file_record_key.h"
#include "backup/decrypt/keybag.h"
#include "backup/files/private_folders.h"
#include "foundation/diagnostics/log.h"
#include "platform/binary/byte_reader.h"
#include "platform/files/beneath_folder.h"
#include "platform/files/regular_file.h"
#include "platform/plist/cf_binary_plist_writer.h"
#include "platform/plist/plist_lookup.h"
#include "platform/plist/property_list.h"
#include "platform/sqlite/untrusted_database.h"

CBackupDecryptor theBackupDecryptor;

namespace {

constexpr std::size_t kFileIdLength = 40;
// From this major version on, each payload lives in a folder named by the first two characters of
// its id.
constexpr int kFirstManifestDbVersion = 10;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHolder = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Writes the whole buffer to a file only the owner can read and write, creating or truncating it.
// O_NOFOLLOW refuses a symbolic link as the last path component.
bool WritePrivateFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR));
    if (!fd)
        return false;
    const std::uint8_t* next = bytes.data();
    std::size_t left = bytes.size();
    // write may take fewer bytes than asked, so the loop advances until all are written. A return
    // of 0 or -1 ends it with false.
    while (left > 0) {
        const ssize_t put = write(fd.get(), next, left);
        if (put <= 0)
            return false;
        next += put;
        left -= static_cast<std::size_t>(put);
    }
    // The descriptor is released from UniqueFd and closed here, so a failing close turns into
    // false.
    return close(fd.release()) == 0;
}

// File ids become paths: exactly 40 hexadecimal digits, nothing else.
bool IsFileId(const unsigned char* text, int length)
{
    // A null pointer or any length but 40 fails first; the id "abc", for example, is refused here.
    if (!text || length != static_cast<int>(kFileIdLength))
        return false;
    for (int i = 0; i < length; ++i) {
        // std::isxdigit accepts both cases. A 40-character id starting "../" fails on its first
        // byte, so no dot or slash reaches a path.
        if (!std::isxdigit(text[i]))
            return false;
    }
    return true;
}

// Returns the first column of the first row. A statement that does not prepare, or yields no row,
// also gives 0, so an empty table and a failed query look alike.
std::int64_t QueryCount(sqlite3* db, UntrustedDatabaseGuard& guard, const char* sql)
{
    guard.StartQuery();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return 0;
    const StatementHolder statement(raw);
    return sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int64(raw, 0) : 0;
}

// The decrypted manifest is outside input: read with SQLite's rules for untrusted files,
// its "Files" a table, and the quick check passed.
class ManifestDbReader {
public:
    // Opens the database, runs the quick check, then checks the table, in that order; the first
    // failure fills problem_ and skips the rest.
    explicit ManifestDbReader(const std::string& path)
    {
        std::string error;
        if (!OpenUntrustedDatabase(path, false, db_, error)) {
            problem_ = error;
            // guard_ stays null on this path, so Guard() may be called only when Problem() is
            // empty.
            return;
        }
        guard_ = std::make_unique<UntrustedDatabaseGuard>(db_);
        if (!QuickCheck(db_, error))
            problem_ = "quick_check: " + error;
        else if (!IsPlainTable(db_, "Files"))
            problem_ = MissingTableReason(db_, "Files");
    }
    ~ManifestDbReader()
    {
        // The guard was built on db_, so it goes before the connection is closed.
        guard_.reset();
        sqlite3_close(db_);
    }
    ManifestDbReader(const ManifestDbReader&) = delete;
    ManifestDbReader& operator=(const ManifestDbReader&) = delete;

    // Empty when the database can be read.
    const std::string& Problem() const { return problem_; }
    sqlite3* Handle() const { return db_; }
    UntrustedDatabaseGuard& Guard() { return *guard_; }

private:
    sqlite3* db_ = nullptr;
    std::unique_ptr<UntrustedDatabaseGuard> guard_;
    std::string problem_;
};

}  // namespace

const char* KeyDataDamageName(KeyDataDamage damage)
{
    switch (damage) {
    case KeyDataDamage::kNone: return "none";
    case KeyDataDamage::kManifestPlistUnreadable: return "manifest_plist_unreadable";
    case KeyDataDamage::kManifestPlistDamaged: return "manifest_plist_damaged";
    case KeyDataDamage::kNotEncrypted: return "not_encrypted";
    case KeyDataDamage::kNoManifestKey: return "no_manifest_key";
    case KeyDataDamage::kNoKeybag: return "no_keybag";
    case KeyDataDamage::kKeybagTooLarge: return "keybag_too_large";
    case KeyDataDamage::kKeybagTooManyClasses: return "keybag_too_many_classes";
    case KeyDataDamage::kKeybagParameters: return "keybag_parameters";
    case KeyDataDamage::kKeybagIterations: return "keybag_iterations";
    case KeyDataDamage::kNoClassKeys: return "no_class_keys";
    case KeyDataDamage::kManifestKey: return "manifest_key";
    }
    return "unknown";
}

// Records the damage and logs it. Returns false so callers can end with return Damaged(...).
bool CBackupDecryptor::Damaged(KeyDataDamage damage, const std::string& detail)
{
    damage_ = damage;
    WriteLogLineA("Decrypt: the key data is damaged (%s): %s", KeyDataDamageName(damage), detail.c_str());
    return false;
}

// Sets only the file-list flag; damage_ stays kNone, so the two kinds of refusal stay apart.
bool CBackupDecryptor::FileListDamage(const std::string& detail)
{
    fileListDamaged_ = true;
    WriteLogLineA("Decrypt: the file list is damaged: %s", detail.c_str());
    return false;
}

bool CBackupDecryptor::Decrypt(const std::string& backupFolder, const std::string& outputFolder,
                               SecretBytes& password, int iosMajorVersion, bool& passwordAccepted)
{
    passwordAccepted = false;
    // Every run starts from clean results, so Statistics(), Damage() and FileListDamaged()
    // describe only this call.
    statistics_ = {};
    damage_ = KeyDataDamage::kNone;
    fileListDamaged_ = false;
    backupFolder_ = backupFolder;
    outputFolder_ = outputFolder;
    iosMajorVersion_ = iosMajorVersion;
    // After the swap, the caller's object holds what password_ held, which the previous run's
    // KeyWiper already wiped. It is then wiped once more.
    password_.swap(password);
    WipeSecret(password);
    // Its destructor runs on every return from Decrypt. The password and class keys therefore
    // never outlive the call, whichever step ends it.
    struct KeyWiper {
        CBackupDecryptor& owner;
        ~KeyWiper()
        {
            WipeSecret(owner.password_);
            owner.classKeys_.clear();
        }
    } wiper{*this};
    // The copy is marked as a backup only at the end of a decryption that worked: an
    // earlier run's mark never vouches for this one.
    unlink((outputFolder_ + "/Manifest.plist").c_str());

    std::vector<std::uint8_t> plistBytes;
    if (const FileResult read = ReadFileBeneath(backupFolder_, "Manifest.plist", kMaxManifestPlistBytes, plistBytes);
        !read.ok())
        return Damaged(KeyDataDamage::kManifestPlistUnreadable, read.message);
    std::string error;
    const CfRef manifest = CfParsePropertyList(plistBytes, false, &error);
    if (!manifest.Get())
        return Damaged(KeyDataDamage::kManifestPlistDamaged, "Manifest.plist: " + error);
    // The checks run in this order, so a property list lacking several items is reported by the
    // first one missing.
    if (CfBooleanValue(manifest.Get(), "IsEncrypted") != true)
        return Damaged(KeyDataDamage::kNotEncrypted, "Manifest.plist: \"IsEncrypted\" is not true");
    const auto manifestKey = CfDataValue(manifest.Get(), "ManifestKey");
    if (manifestKey.empty())
        return Damaged(KeyDataDamage::kNoManifestKey, "Manifest.plist: no \"ManifestKey\"");
    const auto keybag = CfDataValue(manifest.Get(), "BackupKeyBag");
    if (keybag.empty())
        return Damaged(KeyDataDamage::kNoKeybag, "Manifest.plist: no \"BackupKeyBag\"");

    // UnlockKeybag fills classKeys_, which DecryptManifestDb needs. A wrong password stops here,
    // before Manifest.db is opened.
    if (!UnlockKeybag(keybag, passwordAccepted) || !DecryptManifestDb(manifestKey))
        return false;
    if (!DecryptFiles(outputFolder_ + "/Manifest.db"))
        return false;

    // Written from what the reader read: shared objects stay shared, nothing is expanded.
    const CfDictionaryEntry notEncrypted[] = {{"IsEncrypted", CfFalse()}};
    // The original dictionary with "IsEncrypted" replaced by false. An empty result counts as a
    // failure on the next line.
    const std::vector<std::uint8_t> plain = CfWriteBinaryPropertyList(manifest.Get(), notEncrypted);
    return !plain.empty() && WritePrivateFile(outputFolder_ + "/Manifest.plist", plain);
}

bool CBackupDecryptor::UnlockKeybag(std::span<const std::uint8_t> keybagBytes, bool& passwordAccepted)
{
    Keybag keybag;
    const KeybagStatus parsed = ParseKeybag(keybagBytes, keybag);
    if (parsed == KeybagStatus::kTooLarge)
        return Damaged(KeyDataDamage::kKeybagTooLarge, std::to_string(keybagBytes.size()) + " bytes");
    if (parsed == KeybagStatus::kTooManyClasses)
        return Damaged(KeyDataDamage::kKeybagTooManyClasses, "more than " + std::to_string(kMaxKeybagClasses));
    // Checked before the derivation, which takes seconds: a keybag that cannot tell a
    // password never makes the user wait for it.
    if (CheckableClassCount(keybag.classes) == 0)
        return Damaged(KeyDataDamage::kNoClassKeys, std::to_string(keybag.classes.size()) + " classes, none to unwrap");

    SecretBytes passcodeKey;
    const auto kdfStart = std::chrono::steady_clock::now();
    const KdfStatus derived = DerivePasscodeKey(keybag, password_, passcodeKey);
    statistics_.kdfEnd = std::chrono::steady_clock::now();
    statistics_.kdfTime = statistics_.kdfEnd - kdfStart;
    // From here on only passcodeKey is used, so the password is wiped whatever the derivation
    // returned.
    WipeSecret(password_);
    if (derived == KdfStatus::kMissingParameter)
        return Damaged(KeyDataDamage::kKeybagParameters, "no DPSL, DPIC, SALT or ITER");
    // Any status other than kOk and kMissingParameter is reported as an iteration count out of
    // range.
    if (derived != KdfStatus::kOk)
        return Damaged(KeyDataDamage::kKeybagIterations, "an iteration count out of range");

    const ClassKeyUnwrap unwrap = UnwrapClassKeys(keybag.classes, passcodeKey, classKeys_);
    // No damage is recorded and passwordAccepted stays false, so the caller can ask for the
    // password again.
    if (unwrap.unwrapped == 0)
        return false;  // a wrong password
    passwordAccepted = true;
    // Classes listed as damaged are only logged; the password still counts as accepted.
    for (const std::uint32_t number : unwrap.damaged)
        WriteLogLineA("Decrypt: the key of class %u is damaged; its files cannot be decrypted", number);
    return true;
}

bool CBackupDecryptor::DecryptManifestDb(std::span<const std::uint8_t> manifestKey)
{
    // ManifestKey is a little-endian 32-bit class number followed by the database's wrapped key.
    ByteReader manifestKeyReader(manifestKey);
    const std::uint32_t manifestClass = manifestKeyReader.U32Le();
    const auto wrapped = manifestKeyReader.Bytes(manifestKeyReader.Remaining());
    const auto classKey = classKeys_.find(manifestClass);
    // The reader's state is checked after both reads, together with the class lookup, so either
    // failure ends as kManifestKey.
    if (!manifestKeyReader.ok() || classKey == classKeys_.end())
        return Damaged(KeyDataDamage::kManifestKey, "no key for class " + std::to_string(manifestClass));
    // The class key serves as the key-encryption key; AesKeyUnwrap reads kKeyEncryptionKeyBytes of
    // it.
    const auto dbKey = AesKeyUnwrap(wrapped.data(), wrapped.size(), classKey->second.data());
    if (!dbKey)
        return Damaged(KeyDataDamage::kManifestKey, "the key does not unwrap");

    UniqueFd source;
    if (const FileResult opened = OpenFileBeneath(backupFolder_, "Manifest.db", source); !opened.ok()) {
        // A missing Manifest.db is file-list damage. Any other open failure is logged and returns
        // false with neither flag set.
        if (opened.code == FileError::kMissing) return FileListDamage(opened.message);
        WriteLogLineA("Decrypt: %s", opened.message.c_str());
        return false;
    }
    struct stat info {};
    // A failing fstat returns false with no flag. In the size check that follows, a 4001-byte file
    // leaves 4001 % 16 = 1 and counts as file-list damage.
    if (fstat(source.get(), &info) != 0) return false;
    // Cut short, as by an interrupted copy: the cipher works in whole blocks.
    if (info.st_size == 0 || info.st_size % 16 != 0)
        return FileListDamage("Manifest.db of " + std::to_string(info.st_size) + " bytes");
    std::uint64_t dbBytes = 0;
    // kSqlitePages cuts the plain text at the whole pages the SQLite header names, so the size
    // field is unused. dbBytes receives the length written.
    if (!AesCbcDecryptFile(source.get(), outputFolder_ + "/Manifest.db", dbKey->data(), dbKey->size(),
                           PlainLength{PlainLength::Rule::kSqlitePages, 0}, &dbBytes)) {
        // The key unwrapped, so the plain text is no database because the file is damaged,
        // unless the copy found no room.
        struct statvfs space {};
        // Free space of at least the cipher text's size rules out a full disk, so the failure
        // counts as damage. If statvfs fails or room is short, only false is returned.
        if (statvfs(outputFolder_.c_str(), &space) == 0 &&
            static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize >= static_cast<std::uint64_t>(info.st_size))
            return FileListDamage("Manifest.db does not decrypt to a database");
        WriteLogLineA("Decrypt: Manifest.db could not be written to the work folder");
        return false;
    }
    statistics_.bytesWritten += dbBytes;
    return true;
}

bool CBackupDecryptor::DecryptFiles(const std::string& manifestDbPath)
{
    ManifestDbReader db(manifestDbPath);
    if (!db.Problem().empty()) {
        // A copy that fails its check is no backup to scan: it is not left behind.
        unlink(manifestDbPath.c_str());
        return FileListDamage("the decrypted Manifest.db (" + db.Problem() + ") was removed");
    }
    // QueryCount also gives 0 when the count cannot run, and that case is reported the same way.
    if (QueryCount(db.Handle(), db.Guard(), "select count(*) as total_row from \"Files\"") == 0)
        return FileListDamage("Manifest.db has no readable file list");
    db.Guard().StartQuery();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.Handle(), "select fileID,file from \"Files\" ORDER BY fileID", -1, &raw, nullptr) !=
        SQLITE_OK)
        return false;
    const StatementHolder rows(raw);

    // At version 14, the id "a1…" is read from "a1/a1…" and written under outputFolder_ + "/a1".
    // At version 9, both stay flat.
    const bool byPrefixFolder = iosMajorVersion_ >= kFirstManifestDbVersion;
    std::set<std::string> createdFolders;
    // Counts rows dropped in this loop; the pool's own totals are added after Finish.
    std::uint64_t failedHere = 0;
    std::uint64_t missingHere = 0;
    std::uint64_t rowNumber = 0;
    FileDecryptPool pool;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
        ++rowNumber;
        const auto* idText = sqlite3_column_text(raw, 0);
        // Only text ids are accepted; a number or blob in the column is refused, whatever its
        // bytes.
        if (sqlite3_column_type(raw, 0) != SQLITE_TEXT ||
            !IsFileId(idText, sqlite3_column_bytes(raw, 0))) {
            WriteLogLineA("Decrypt: row %llu has no valid file id",
                          static_cast<unsigned long long>(rowNumber));
            ++failedHere;
            continue;
        }
        // The text pointer is valid only until the next step, so the 40 bytes are copied into a
        // string first.
        const std::string fileId(reinterpret_cast<const char*>(idText), kFileIdLength);
        const std::string prefix = fileId.substr(0, 2);
        const std::string source = byPrefixFolder ? prefix + "/" + fileId : fileId;
        const std::string folder = byPrefixFolder ? outputFolder_ + "/" + prefix : outputFolder_;
        // insert succeeds only the first time a folder is seen, so CreatePrivateFolders runs once
        // per distinct folder. It runs before the row's kind is known, which gives directory rows
        // their prefix folder too.
        if (createdFolders.insert(folder).second && !CreatePrivateFolders(folder)) {
            WriteLogLineA("Decrypt: folder for %s could not be created", fileId.c_str());
            ++failedHere;
            continue;
        }

        const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(raw, 1));
        const int blobSize = sqlite3_column_bytes(raw, 1);
        // A "file" column that is not a blob is not parsed and gets a default FileRecordKey.
        const FileRecordKey record =
            sqlite3_column_type(raw, 1) == SQLITE_BLOB
                ? ReadFileRecordKey({blob, static_cast<std::size_t>(blobSize)})
                : FileRecordKey{};
        // Directories and rows without data produce no output and are counted nowhere: not as
        // decrypted, failed or missing.
        if (record.kind == FileRecordKey::Kind::kDirectory ||
            record.kind == FileRecordKey::Kind::kNoData)
            continue;
        // Beneath the backup folder with no link on the way: a payload or a prefix folder
        // linked elsewhere is not decrypted into the copy. A file the folder lacks is
        // missing from the backup, whatever its key: nothing failed to decrypt.
        UniqueFd sourceFile;
        if (const FileResult opened = OpenFileBeneath(backupFolder_, source, sourceFile); !opened.ok()) {
            WriteLogLineA("Decrypt: %s", opened.message.c_str());
            // A missing file counts as missing; any other open failure counts as failed.
            ++(opened.code == FileError::kMissing ? missingHere : failedHere);
            continue;
        }
        const auto classKey = classKeys_.find(record.protectionClass);
        std::optional<SecretBytes> fileKey;
        // A key is unwrapped only for an encrypted record whose class key is known. Any other
        // kind, an unknown class or a failed unwrap each end as one failed file.
        if (record.kind == FileRecordKey::Kind::kEncrypted && classKey != classKeys_.end())
            fileKey = AesKeyUnwrap(record.wrappedKey.data(), record.wrappedKey.size(),
                                   classKey->second.data());
        if (!fileKey) {
            WriteLogLineA("Decrypt: file %s has no usable key", fileId.c_str());
            ++failedHere;
            continue;
        }
        // The pool takes the open source descriptor and the file key by move; the output path is
        // the row's folder plus its id.
        pool.Submit(FileDecryptJob{fileId, std::move(sourceFile), folder + "/" + fileId, std::move(*fileKey),
                                   record.size});
    }
    const FileDecryptTotals totals = pool.Finish();
    statistics_.filesDecrypted = totals.decrypted;
    // Failures are the pool's plus those dropped in the loop; missing files come from the loop
    // alone.
    statistics_.filesFailed = totals.failed + failedHere;
    statistics_.filesMissing = missingHere;
    statistics_.bytesWritten += totals.bytes;
    if (statistics_.filesFailed != 0)
        WriteLogLineA("Decrypt: %llu files could not be decrypted",
                      static_cast<unsigned long long>(statistics_.filesFailed));
    if (statistics_.filesMissing != 0)
        WriteLogLineA("Decrypt: %llu listed files are missing from the backup folder",
                      static_cast<unsigned long long>(statistics_.filesMissing));
    // Checked after the totals are stored and logged, so Statistics() holds what was done even
    // when reading stopped early.
    if (step != SQLITE_DONE)
        return FileListDamage("reading Manifest.db stopped (" + std::to_string(step) + ") " + db.Guard().Damage());
    // False when files were listed but none decrypted. A pass with nothing to decrypt, such as
    // only directories, still returns true.
    if (statistics_.filesDecrypted == 0 && statistics_.filesFailed + statistics_.filesMissing != 0) {
        WriteLogLineA("Decrypt: no file could be decrypted");
        return false;
    }
    return true;
}
