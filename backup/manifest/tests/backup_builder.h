// Backups built the way iOS writes them, for the manifest reader's tests and bench:
// "Manifest.db" with keyed-archive "file" blobs, "Manifest.mbdb" version 5 records
// (big-endian) and "Manifest.plist" in binary or XML form.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/scoped_temp_folder.h"

namespace backup_builder {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes);
std::string ReadFile(const fs::path& path);

struct ManifestPlist {
    bool binary = true;
    bool encrypted = false;
    std::optional<std::string> productVersion = "14.3";  // Lockdown "ProductVersion"
};
void WriteManifestPlist(const fs::path& backupFolder, const ManifestPlist& plist);

// The "file" blob of Manifest.db: an NSKeyedArchiver binary list whose "$objects" element 1
// is the MBFile dictionary. A size above 2^31 is written as a 64-bit number.
struct FileFacts {
    std::string relativePath;
    uint64_t size = 0;
    uint32_t lastModified = 1628082463;
    uint32_t lastStatusChange = 1628082509;
    uint32_t birth = 1627974948;
};
std::string KeyedArchiveFileBlob(const FileFacts& facts);

// One row of "Files". blob: the keyed archive of the row's facts unless rawBlob is set.
struct ManifestDbFile {
    ManifestDbFile(std::string id, std::string fileDomain, std::string path, uint64_t fileSize,
                   std::optional<std::string> blob = std::nullopt)
        : fileId(std::move(id)),
          domain(std::move(fileDomain)),
          relativePath(std::move(path)),
          size(fileSize),
          rawBlob(std::move(blob))
    {
    }
    std::string fileId;  // empty: the lower-case SHA-1 of domain, "-" and path
    std::string domain;
    std::string relativePath;
    uint64_t size = 1;
    std::optional<std::string> rawBlob;
    int flags = 1;
};

// Writes "Manifest.db" with the schema iOS uses; true when it was written.
bool WriteManifestDb(const fs::path& backupFolder, const std::vector<ManifestDbFile>& files);

// Overwrites the whole page that holds the middle row's keyed archive: a leaf of the
// "Files" table (the archives are in no index), read part-way through a walk in table
// order. False when the database has too few rows (100 at least) to damage one between others.
bool DamageAMiddleLeafPage(const fs::path& database);

// Manifest.mbdb records: five strings (a null text is written as the 0xFFFF empty string),
// the 40-byte fixed part and properties.
struct MbdbFile {
    MbdbFile() = default;
    MbdbFile(std::optional<std::string> fileDomain, std::optional<std::string> path, uint64_t fileSize)
        : domain(std::move(fileDomain)), relativePath(std::move(path)), size(fileSize)
    {
    }
    std::optional<std::string> domain;
    std::optional<std::string> relativePath;
    uint64_t size = 1;
    uint32_t times[3] = {1400000001, 1400000002, 1400000003};
    std::vector<std::pair<std::string, std::string>> properties;
};
std::string MbdbBytes(const std::vector<MbdbFile>& files);

// The lower-case SHA-1 file id of a domain and path, written independently of the reader.
std::string FileIdOf(const std::string& domain, const std::string& relativePath);

// Writes the file's bytes under its backup file name: the id, or "xx/" and the id.
void WriteBackupFile(const fs::path& backupFolder, const std::string& fileId, bool iosTenOrLater,
                     const std::string& bytes);

}  // namespace backup_builder
