/*
 * Builds an encrypted backup in steps. The constructor makes random class keys and a plain
 * manifest database beside the folder, with an open transaction. Each AddFile encrypts one file
 * under a fresh random key, wraps that key with its class key and inserts a keyed-archive row.
 * Finish commits and encrypts the database under another random key, then writes Manifest.plist
 * with the keybag, whose class keys are wrapped by a key derived from the password, and the
 * wrapped database key. Finish comes once, after every AddFile; option hooks can damage the
 * keybag, database or plist before they are written.
 */
#include "backup/decrypt/tests/encrypted_backup_builder.h"

#include <crypto++/aes.h>
#include <crypto++/filters.h>
#include <crypto++/modes.h>
#include <plist/plist.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "backup/decrypt/backup_key_derivation.h"
#include "backup/decrypt/decrypt_limits.h"

namespace {

// Classes 1 to 11 go into the keybag; the constructor also makes key 12 so a file can name a class
// the keybag lacks.
constexpr std::uint32_t kClassCount = 11;

// Every builder error is a std::runtime_error prefixed with "backup builder: ".
void Fail(const std::string& what)
{
    throw std::runtime_error("backup builder: " + what);
}

// One keybag entry: four tag bytes, a big-endian 32-bit length, then the value. For example "VERS"
// with 5 becomes "VERS" 00 00 00 04 00 00 00 05, twelve bytes.
void AppendEntry(std::vector<std::uint8_t>& bag, const char* tag, const std::uint8_t* value,
                 std::size_t size)
{
    bag.insert(bag.end(), tag, tag + 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        bag.push_back(static_cast<std::uint8_t>(size >> shift));
    bag.insert(bag.end(), value, value + size);
}

// Numbers are stored as four big-endian bytes, so their entries always carry a length of 4.
void AppendNumber(std::vector<std::uint8_t>& bag, const char* tag, std::uint32_t value)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24),
                                   static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value)};
    AppendEntry(bag, tag, bytes, 4);
}

// The class goes first as four little-endian bytes, e.g. class 3 as 03 00 00 00, so a 40-byte
// wrapped key becomes 44 bytes.
std::vector<std::uint8_t> ClassPrefixed(std::uint32_t protectionClass,
                                        const std::vector<std::uint8_t>& wrapped)
{
    std::vector<std::uint8_t> bytes(4 + wrapped.size());
    for (int b = 0; b < 4; ++b)
        bytes[b] = static_cast<std::uint8_t>(protectionClass >> (8 * b));
    std::copy(wrapped.begin(), wrapped.end(), bytes.begin() + 4);
    return bytes;
}

void WriteBytes(const std::string& path, const void* bytes, std::size_t size)
{
    // Truncates any earlier file; a failure to open or to write makes the stream fail and throws.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!out)
        Fail("cannot write " + path);
}

// The same 20 bytes are written as SALT and DPSL and used as both derivation salts, so the bag and
// the derived key agree.
const std::uint8_t kZeroSalt[20] = {};

// Takes ownership of root and frees it, so callers must not use the tree afterwards.
std::vector<std::uint8_t> ToBinaryPlist(plist_t root)
{
    char* bytes = nullptr;
    std::uint32_t size = 0;
    plist_to_bin(root, &bytes, &size);
    std::vector<std::uint8_t> out(bytes, bytes + size);
    plist_to_bin_free(bytes);
    plist_free(root);
    return out;
}

}  // namespace

// The key length must be a multiple of 8 and kek must point at 32 bytes. A 32-byte key gives n =
// 4, so the six rounds run 24 steps with t from 1 to 24, and the result is 8 + 32 = 40 bytes.
std::vector<std::uint8_t> AesKeyWrap(const SecretBytes& key, const std::uint8_t* kek)
{
    const std::size_t n = key.size() / 8;
    std::uint8_t a[8];
    // 0xA6 repeated eight times is RFC 3394's initial value, which unwrapping checks for
    // integrity.
    std::memset(a, 0xA6, 8);
    std::vector<std::uint8_t> r(key.begin(), key.end());
    CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption cipher(kek, 32);
    for (std::size_t j = 0; j <= 5; ++j) {
        for (std::size_t i = 1; i <= n; ++i) {
            std::uint8_t block[16];
            std::memcpy(block, a, 8);
            std::memcpy(block + 8, &r[(i - 1) * 8], 8);
            cipher.ProcessData(block, block, 16);
            std::uint64_t t = n * j + i;
            std::memcpy(a, block, 8);
            // t is XORed into A big-endian, its low byte going into a[7].
            for (int b = 7; b >= 0; --b, t >>= 8)
                a[b] ^= static_cast<std::uint8_t>(t);
            std::memcpy(&r[(i - 1) * 8], block + 8, 8);
        }
    }
    std::vector<std::uint8_t> wrapped(8 + r.size());
    std::copy(a, a + 8, wrapped.begin());
    std::copy(r.begin(), r.end(), wrapped.begin() + 8);
    return wrapped;
}

// The key length picks the AES variant; the builder always passes 32 bytes. Padding always adds 1
// to 16 bytes: 4 plain bytes give 16, 16 give 32.
std::vector<std::uint8_t> EncryptCbcPadded(const std::string& plain, const SecretBytes& key)
{
    const std::uint8_t iv[16] = {};
    CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption cipher(key.data(), key.size(), iv);
    std::string out;
    CryptoPP::StringSource(plain, true,
                           new CryptoPP::StreamTransformationFilter(
                               cipher, new CryptoPP::StringSink(out),
                               CryptoPP::StreamTransformationFilter::PKCS_PADDING));
    return {out.begin(), out.end()};
}

// Reads pairs of hex digits; a trailing odd digit is ignored, so "0a1" gives {0x0a}, and a pair
// that is not hex makes std::stoi throw.
std::vector<std::uint8_t> HexBytes(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Reads the whole file in binary mode, so the bytes come back unchanged.
std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

EncryptedBackupBuilder::EncryptedBackupBuilder(std::string folder, SyntheticBackupOptions options)
    : folder_(std::move(folder)), options_(std::move(options))
{
    std::filesystem::create_directories(folder_);
    // Slots 1 to 12 get random 32-byte keys; slot 0 stays unused.
    for (std::uint32_t c = 1; c <= kClassCount + 1; ++c) {
        classKeys_[c].New(32);
        random_.GenerateBlock(classKeys_[c].data(), 32);
    }
    // The plain database sits beside the backup folder, not in it, so only the encrypted copy ends
    // up inside.
    plainDbPath_ = folder_ + ".plain-manifest.db";
    // Removing a leftover from an earlier run keeps its tables and rows out of this one.
    std::filesystem::remove(plainDbPath_);
    // "BEGIN;" leaves a transaction open that Finish commits, so all inserts from AddFile go in
    // one transaction.
    if (sqlite3_open(plainDbPath_.c_str(), &db_) != SQLITE_OK ||
        sqlite3_exec(db_,
                     "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, "
                     "flags INTEGER, file BLOB); CREATE TABLE Properties (key TEXT PRIMARY KEY, "
                     "value BLOB); BEGIN;",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail("cannot create the manifest database");
}

// After Finish db_ is null and closing it does nothing; the plain database file is deleted either
// way.
EncryptedBackupBuilder::~EncryptedBackupBuilder()
{
    sqlite3_close(db_);
    std::filesystem::remove(plainDbPath_);
}

std::vector<std::uint8_t> EncryptedBackupBuilder::Keybag() const
{
    // The password bytes are copied into a SecretBytes so the derivation takes a span over wiped
    // memory.
    const SecretBytes password(reinterpret_cast<const std::uint8_t*>(options_.password.data()),
                               options_.password.size());
    // Counts the decryptor refuses get keys derived with one round: they are never used.
    const auto usable = [](std::uint32_t rounds) { return rounds >= 1 && rounds <= kMaxKdfIterations ? rounds : 1; };
    // Two derivations in turn: dpic rounds of PBKDF2-HMAC-SHA256 on the password, then iter rounds
    // of PBKDF2-HMAC-SHA1 on that result, giving the 32-byte key that wraps each class key. The
    // bag still records the raw dpic and iter.
    const SecretBytes first = Pbkdf2HmacSha256(std::span(password.data(), password.size()),
                                               kZeroSalt, usable(options_.dpic), 32);
    const SecretBytes passcodeKey =
        Pbkdf2HmacSha1(std::span(first.data(), first.size()), kZeroSalt, usable(options_.iter), 32);

    std::vector<std::uint8_t> bag;
    const std::uint8_t zeros[40] = {};
    AppendNumber(bag, "VERS", 5);
    AppendNumber(bag, "TYPE", 1);
    AppendEntry(bag, "UUID", zeros, 16);
    AppendEntry(bag, "HMCK", zeros, 40);
    AppendNumber(bag, "WRAP", 0);
    AppendEntry(bag, "SALT", kZeroSalt, 20);
    AppendNumber(bag, "ITER", options_.iter);
    AppendNumber(bag, "DPWT", 1);
    AppendNumber(bag, "DPIC", options_.dpic);
    AppendEntry(bag, "DPSL", kZeroSalt, 20);
    // Classes are written from 11 down to 1.
    for (std::uint32_t c = kClassCount; c >= 1; --c) {
        auto wrapped = AesKeyWrap(classKeys_[c], passcodeKey.data());
        // A length set for a class replaces its real wrap with that many 0x5a bytes.
        if (const auto length = options_.wrappedKeyLength.find(c); length != options_.wrappedKeyLength.end())
            wrapped.assign(length->second, 0x5a);
        AppendEntry(bag, "UUID", zeros, 16);
        AppendNumber(bag, "CLAS", c);
        // Classes 1, 5 and 9 get WRAP 3, all others WRAP 2.
        AppendNumber(bag, "WRAP", c % 4 == 1 ? 3 : 2);
        AppendNumber(bag, "KTYP", 0);
        AppendEntry(bag, "WPKY", wrapped.data(), wrapped.size());
    }
    // The edit sees the finished bytes, so it can remove, reorder or corrupt any entry.
    if (options_.editKeybag)
        options_.editKeybag(bag);
    return bag;
}

// $objects holds "$null" at 0, the record at 1, the key object at 2 and, by reference, the data at
// 3, matching UIDs 1, 2 and 3 below. Only kFile gets a key, so kDirectory, kLink and kNoKey
// records have none.
std::vector<std::uint8_t> FileRecordArchive(const SyntheticFile& file, std::uint64_t size,
                                            const std::vector<std::uint8_t>& wrappedKey)
{
    // Unix st_mode values: directory 040755, symbolic link 0120755, anything else, kNoKey
    // included, a regular file 0100644.
    const std::uint32_t mode = file.kind == SyntheticFile::Kind::kDirectory ? 040755
                               : file.kind == SyntheticFile::Kind::kLink    ? 0120755
                                                                            : 0100644;
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t record = plist_new_dict();
    plist_dict_set_item(record, "Mode", plist_new_uint(mode));
    plist_dict_set_item(record, "Size", plist_new_uint(size));
    plist_dict_set_item(record, "RelativePath", plist_new_string("Library/file"));
    plist_array_append_item(objects, record);
    if (file.kind == SyntheticFile::Kind::kFile) {
        if (file.protectionClass)
            plist_dict_set_item(record, "ProtectionClass", plist_new_uint(*file.protectionClass));
        plist_dict_set_item(record, "EncryptionKey", plist_new_uid(2));
        plist_t keyObject = plist_new_dict();
        // Without a protection class the record has no ProtectionClass key and the prefix says
        // class 3.
        const auto keyBytes = ClassPrefixed(file.protectionClass.value_or(3), wrappedKey);
        plist_t data = plist_new_data(reinterpret_cast<const char*>(keyBytes.data()), keyBytes.size());
        if (file.keyByReference) {
            plist_dict_set_item(keyObject, "NS.data", plist_new_uid(3));
            plist_array_append_item(objects, keyObject);
            plist_array_append_item(objects, data);
        } else {
            plist_dict_set_item(keyObject, "NS.data", data);
            plist_array_append_item(objects, keyObject);
        }
    }
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_t archive = plist_new_dict();
    plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(archive, "$version", plist_new_uint(100000));
    plist_dict_set_item(archive, "$top", top);
    plist_dict_set_item(archive, "$objects", objects);
    return ToBinaryPlist(archive);
}

void EncryptedBackupBuilder::AddFile(const SyntheticFile& file)
{
    std::vector<std::uint8_t> wrappedKey;
    if (file.kind == SyntheticFile::Kind::kFile) {
        // A class above 12 would index past classKeys_, so protectionClass must stay between 1 and
        // 12.
        const std::uint32_t protectionClass = file.protectionClass.value_or(3);
        SecretBytes fileKey(32);
        random_.GenerateBlock(fileKey.data(), 32);
        wrappedKey = AesKeyWrap(fileKey, classKeys_[protectionClass].data());
        // Byte 9 lies in the wrapped key's first 64-bit block, after the 8-byte check value, so
        // unwrapping with the right class key no longer gives back 0xA6 bytes.
        if (file.damage == SyntheticFile::Damage::kWrongKey)
            wrappedKey[9] ^= 1;
        auto cipherText = EncryptCbcPadded(file.content, fileKey);
        // Drops the final 16-byte block; "data" encrypts to 16 bytes, so its shortened file is
        // empty.
        if (file.damage == SyntheticFile::Damage::kShortened)
            cipherText.erase(cipherText.end() - 16, cipherText.end());
        // A missing file still gets its row below, so Manifest.db lists a file that is not on
        // disk.
        if (file.damage != SyntheticFile::Damage::kMissing) {
            std::string path = folder_ + "/";
            // From iOS 10 a file goes into a folder named by its ID's first two characters, e.g.
            // "aaaa..." into "aa/"; IDs shorter than two characters stay at the top.
            if (options_.iosMajorVersion >= 10 && file.fileId.size() >= 2) {
                path += file.fileId.substr(0, 2) + "/";
                std::filesystem::create_directories(path);
            }
            WriteBytes(path + file.fileId, cipherText.data(), cipherText.size());
        }
    }
    // The row records the plain size, not the padded ciphertext's.
    const auto archive = FileRecordArchive(file, file.content.size(), wrappedKey);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO Files VALUES (?, 'HomeDomain', 'Library/file', 1, ?)", -1,
                       &statement, nullptr);
    sqlite3_bind_text(statement, 1, file.fileId.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(statement, 2, archive.data(), static_cast<int>(archive.size()), SQLITE_TRANSIENT);
    const int step = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE)
        Fail("cannot insert " + file.fileId);
}

void EncryptedBackupBuilder::Finish()
{
    // Committing first lets editManifestDb work outside the open transaction; closing afterwards
    // puts the whole database into the file before it is read back.
    if (sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail("cannot commit the manifest database");
    if (options_.editManifestDb)
        options_.editManifestDb(db_);
    sqlite3_close(db_);
    db_ = nullptr;

    // The database gets its own random key, which is reachable only through ManifestKey.
    SecretBytes manifestDbKey(32);
    random_.GenerateBlock(manifestDbKey.data(), 32);
    const auto cipherDb = EncryptCbcPadded(ReadFileText(plainDbPath_), manifestDbKey);
    WriteBytes(folder_ + "/Manifest.db", cipherDb.data(), cipherDb.size());

    const auto bag = Keybag();
    // manifestClass must be between 1 and 12; a class the keybag lacks, such as 12, gives a key
    // that cannot be unwrapped.
    const auto manifestKey = ClassPrefixed(
        options_.manifestClass, AesKeyWrap(manifestDbKey, classKeys_[options_.manifestClass].data()));
    plist_t manifest = plist_new_dict();
    plist_dict_set_item(manifest, "IsEncrypted", plist_new_bool(1));
    plist_dict_set_item(manifest, "Version", plist_new_string("10.0"));
    plist_dict_set_item(manifest, "BackupKeyBag",
                        plist_new_data(reinterpret_cast<const char*>(bag.data()), bag.size()));
    // Without ManifestKey the plist still holds the keybag, but nothing to unwrap the database
    // key.
    if (options_.withManifestKey)
        plist_dict_set_item(manifest, "ManifestKey",
                            plist_new_data(reinterpret_cast<const char*>(manifestKey.data()),
                                           manifestKey.size()));
    plist_t lockdown = plist_new_dict();
    // ProductVersion is the major version with ".1", e.g. 14 gives "14.1".
    plist_dict_set_item(lockdown, "ProductVersion",
                        plist_new_string((std::to_string(options_.iosMajorVersion) + ".1").c_str()));
    plist_dict_set_item(manifest, "Lockdown", lockdown);
    // The edit runs on the tree before it is turned into bytes, so changed or removed keys reach
    // the file.
    if (options_.editManifestPlist)
        options_.editManifestPlist(manifest);
    const auto plistBytes = ToBinaryPlist(manifest);
    WriteBytes(folder_ + "/Manifest.plist", plistBytes.data(), plistBytes.size());
}
