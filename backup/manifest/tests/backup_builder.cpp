/*
 * Builds iOS-style backup files on disk for tests and benches: Manifest.plist through libplist,
 * Manifest.db through SQLite, Manifest.mbdb as raw bytes, SHA-1 file ids and the files' places in
 * the backup folder. The unnamed helpers Serialize, AppendBigEndian and AppendMbdbString do the
 * byte work for the public writers. WriteManifestDb calls FileIdOf and KeyedArchiveFileBlob for
 * rows that give no id or no raw blob. DamageAMiddleLeafPage works on a database already written,
 * such as one from WriteManifestDb with more than 100 rows, and overwrites one of its pages in
 * place.
 */
#include "backup/manifest/tests/backup_builder.h"

#include <openssl/sha.h>
#include <plist/plist.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace backup_builder {

namespace {

// Frees a whole tree, because items added with plist_dict_set_item or plist_array_append_item
// belong to their parent, so a Plist holds only the root.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

// libplist mallocs the output, so it is copied into the string and freed; the length is passed
// explicitly because binary output holds zero bytes.
std::string Serialize(plist_t root, bool binary)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    if (binary) {
        plist_to_bin(root, &bytes, &length);
    } else {
        plist_to_xml(root, &bytes, &length);
    }
    std::string text(bytes, length);
    free(bytes);
    return text;
}

// Writes the low `width` bytes, most significant first: value 0x0102 with width 2 gives 0x01 then
// 0x02.
void AppendBigEndian(std::string& out, uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An mbdb string is a 2-byte big-endian length and then the bytes, so "ab" becomes 00 02 'a' 'b';
// an absent text is the length 0xFFFF with no bytes after it.
void AppendMbdbString(std::string& out, const std::optional<std::string>& text)
{
    if (!text) {
        AppendBigEndian(out, 0xFFFF, 2);
        return;
    }
    AppendBigEndian(out, text->size(), 2);
    out += *text;
}

}  // namespace

void WriteFile(const fs::path& path, const std::string& bytes)
{
    // Parent folders are created first so that nested names such as "xx/id" from WriteBackupFile
    // can be written.
    fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete when the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened leaves the string stream empty, so the result is an empty
    // string.
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteManifestPlist(const fs::path& backupFolder, const ManifestPlist& plist)
{
    const Plist root(plist_new_dict());
    plist_dict_set_item(root.get(), "IsEncrypted", plist_new_bool(plist.encrypted));
    plist_dict_set_item(root.get(), "Version", plist_new_string("10.0"));
    plist_t lockdown = plist_new_dict();
    plist_dict_set_item(lockdown, "DeviceName", plist_new_string("Test iPhone"));
    plist_dict_set_item(lockdown, "ProductType", plist_new_string("iPhone12,1"));
    // With productVersion unset the Lockdown dictionary has no ProductVersion, which lets callers
    // build a Manifest.plist that lacks it.
    if (plist.productVersion) {
        plist_dict_set_item(lockdown, "ProductVersion", plist_new_string(plist.productVersion->c_str()));
    }
    plist_dict_set_item(root.get(), "Lockdown", lockdown);
    plist_dict_set_item(root.get(), "Applications", plist_new_dict());
    WriteFile(backupFolder / "Manifest.plist", Serialize(root.get(), plist.binary));
}

// The UIDs depend on the append order below: "$top" root is UID 1, the MBFile dictionary at
// objects[1]; its RelativePath is UID 2, the path string at objects[2]; its "$class" is UID 3, the
// class dictionary at objects[3]; objects[0] is "$null". Reordering the appends breaks these
// links.
std::string KeyedArchiveFileBlob(const FileFacts& facts)
{
    const Plist root(plist_new_dict());
    plist_dict_set_item(root.get(), "$version", plist_new_uint(100000));
    plist_dict_set_item(root.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(root.get(), "$top", top);

    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t file = plist_new_dict();
    plist_dict_set_item(file, "$class", plist_new_uid(3));
    plist_dict_set_item(file, "RelativePath", plist_new_uid(2));
    plist_dict_set_item(file, "Size", plist_new_uint(facts.size));
    plist_dict_set_item(file, "LastModified", plist_new_uint(facts.lastModified));
    plist_dict_set_item(file, "LastStatusChange", plist_new_uint(facts.lastStatusChange));
    plist_dict_set_item(file, "Birth", plist_new_uint(facts.birth));
    plist_dict_set_item(file, "Mode", plist_new_uint(0100644));
    plist_dict_set_item(file, "UserID", plist_new_uint(501));
    plist_dict_set_item(file, "GroupID", plist_new_uint(501));
    plist_dict_set_item(file, "InodeNumber", plist_new_uint(123456));
    plist_dict_set_item(file, "Flags", plist_new_uint(0));
    plist_dict_set_item(file, "ProtectionClass", plist_new_uint(3));
    plist_array_append_item(objects, file);
    plist_array_append_item(objects, plist_new_string(facts.relativePath.c_str()));
    plist_t fileClass = plist_new_dict();
    plist_t classes = plist_new_array();
    plist_array_append_item(classes, plist_new_string("MBFile"));
    plist_array_append_item(classes, plist_new_string("NSObject"));
    plist_dict_set_item(fileClass, "$classes", classes);
    plist_dict_set_item(fileClass, "$classname", plist_new_string("MBFile"));
    plist_array_append_item(objects, fileClass);
    plist_dict_set_item(root.get(), "$objects", objects);
    // The archive is always binary, whatever form Manifest.plist uses.
    return Serialize(root.get(), true);
}

bool WriteManifestDb(const fs::path& backupFolder, const std::vector<ManifestDbFile>& files)
{
    fs::create_directories(backupFolder);
    const fs::path path = backupFolder / "Manifest.db";
    // Removes an earlier database so that CREATE TABLE does not fail on a table that already
    // exists.
    fs::remove(path);
    sqlite3* raw = nullptr;
    // sqlite3_open can hand back a handle even when it fails, so the handle is closed on that path
    // too.
    if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) {
        sqlite3_close(raw);
        return false;
    }
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    // The script ends with BEGIN, so every insert below runs in one transaction that the COMMIT at
    // the end closes; sqlite3_exec runs the statements in order.
    const char* schema =
        "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, "
        "flags INTEGER, file BLOB);"
        "CREATE INDEX FilesDomainIdx ON Files(domain);"
        "CREATE INDEX FilesRelativePathIdx ON Files(relativePath);"
        "CREATE INDEX FilesFlagsIdx ON Files(flags);"
        "CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB);"
        "BEGIN;";
    if (sqlite3_exec(db.get(), schema, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    sqlite3_stmt* rawStatement = nullptr;
    if (sqlite3_prepare_v2(db.get(), "INSERT INTO Files VALUES (?, ?, ?, ?, ?)", -1, &rawStatement,
                           nullptr) != SQLITE_OK) {
        return false;
    }
    // Declared after db, so the statement is finalized before the connection is closed on every
    // return path; sqlite3_close returns SQLITE_BUSY while statements remain unfinalized.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> insert(rawStatement, sqlite3_finalize);
    for (const ManifestDbFile& file : files) {
        // An empty fileId is replaced by the derived id; a given one is stored as is, even when it
        // differs from the derived id.
        const std::string id = file.fileId.empty() ? FileIdOf(file.domain, file.relativePath) : file.fileId;
        const std::string blob =
            file.rawBlob ? *file.rawBlob : KeyedArchiveFileBlob({file.relativePath, file.size});
        // SQLITE_TRANSIENT makes SQLite copy the text and blob, because id and blob are destroyed
        // at the end of each pass.
        sqlite3_bind_text(insert.get(), 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert.get(), 2, file.domain.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert.get(), 3, file.relativePath.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert.get(), 4, file.flags);
        sqlite3_bind_blob(insert.get(), 5, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert.get()) != SQLITE_DONE) return false;
        // Reset lets the one prepared statement run again; the next pass replaces every binding.
        sqlite3_reset(insert.get());
    }
    // True only when the commit succeeds; an earlier false return leaves the transaction
    // uncommitted.
    return sqlite3_exec(db.get(), "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Writes the header "mbdb" 05 00 and then the records back to back; each fixed part is 2 (mode) +
// 8 (inode) + 4 + 4 + 3×4 (times) + 8 (size) + 1 (protection) + 1 (property count) = 40 bytes.
std::string MbdbBytes(const std::vector<MbdbFile>& files)
{
    // The explicit length of 6 is needed because the literal holds a zero byte, where the const
    // char* constructor would stop.
    std::string out("mbdb\x05\x00", 6);
    for (const MbdbFile& file : files) {
        AppendMbdbString(out, file.domain);
        AppendMbdbString(out, file.relativePath);
        AppendMbdbString(out, std::nullopt);        // link target
        AppendMbdbString(out, std::string(20, 'h')); // data hash
        AppendMbdbString(out, std::nullopt);        // encryption key
        AppendBigEndian(out, 0100644, 2);           // mode
        AppendBigEndian(out, 0x0102030405060708, 8);  // inode number
        AppendBigEndian(out, 501, 4);
        AppendBigEndian(out, 501, 4);
        for (const uint32_t time : file.times) AppendBigEndian(out, time, 4);
        AppendBigEndian(out, file.size, 8);
        AppendBigEndian(out, 3, 1);  // protection class
        // The property count takes one byte, followed by a name and a value string for each pair.
        AppendBigEndian(out, file.properties.size(), 1);
        for (const auto& [name, value] : file.properties) {
            AppendMbdbString(out, name);
            AppendMbdbString(out, value);
        }
    }
    return out;
}

// Hashes "domain-relativePath" with SHA-1 and writes the 20 digest bytes as 40 lower-case hex
// digits, high nibble first, so byte 0xA3 becomes "a3".
std::string FileIdOf(const std::string& domain, const std::string& relativePath)
{
    const std::string text = domain + "-" + relativePath;
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (const unsigned char byte : digest) {
        id += kDigits[byte >> 4];
        id += kDigits[byte & 0x0F];
    }
    return id;
}

void WriteBackupFile(const fs::path& backupFolder, const std::string& fileId, bool iosTenOrLater,
                     const std::string& bytes)
{
    // For iOS 10 or later the file sits in a folder named by the id's first two characters: id
    // "ab12…" goes to "ab/ab12…"; earlier versions put it straight in the backup folder.
    WriteFile(iosTenOrLater ? backupFolder / fileId.substr(0, 2) / fileId : backupFolder / fileId, bytes);
}

// Each keyed-archive blob holds the text "NSKeyedArchiver", so the offsets found mark where the
// rows' blobs sit in the file.
bool DamageAMiddleLeafPage(const fs::path& database)
{
    std::string bytes = ReadFile(database);
    std::vector<std::size_t> archives;
    for (std::size_t at = bytes.find("NSKeyedArchiver"); at != std::string::npos;
         at = bytes.find("NSKeyedArchiver", at + 1)) {
        archives.push_back(at);
    }
    // Fails with 100 blobs or fewer, and when the file is too short to hold the page-size bytes at
    // offsets 16 and 17.
    if (archives.size() <= 100 || bytes.size() < 18) return false;
    // The page size is read big-endian from bytes 16 and 17 of the SQLite header.
    const std::size_t pageSize = static_cast<std::size_t>(static_cast<unsigned char>(bytes[16])) << 8 |
                                 static_cast<unsigned char>(bytes[17]);
    // Rounds the middle blob's offset down to its page start: offset 10000 with 4096-byte pages
    // gives page 8192, which is then filled with one fixed byte value.
    const std::size_t page = archives[archives.size() / 2] / pageSize * pageSize;
    bytes.replace(page, pageSize, std::string(pageSize, '\x5a'));
    WriteFile(database, bytes);
    return true;
}

}  // namespace backup_builder
