/*
 * Answers a scan's questions about one backup folder. It turns manifest records into backup file
 * names and passes lookups on to the file parser. It opens files only by checked names beneath the
 * folder, and opens databases from private copies in its scratch folder. The Manifest.db reader is
 * built on first use and shares that scratch folder.
 */
#include "scan/scanmanager/core/scan_backup.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/files/beneath_folder.h"
#include "platform/files/regular_file.h"

namespace {
constexpr int kFirstVersionWithSubfolders = 10;
}

ScanBackup::ScanBackup(IFileParser& files, std::string folder, int iosMajorVersion,
                       const std::atomic<bool>* stop)
    : files_(files), folder_(std::move(folder)), iosMajorVersion_(iosMajorVersion), stop_(stop)
{
}

ScanBackup::~ScanBackup() = default;

std::string ScanBackup::FileNameOf(const BackupFileRecord& record) const
{
    const std::string_view id = record.fileId.View();
    // From iOS 10 the name nests under a folder named by the id's first two characters: an id
    // "ab1234" becomes "ab/ab1234". An id shorter than two characters stays flat and is left to
    // the check below.
    std::string name = iosMajorVersion_ >= kFirstVersionWithSubfolders && id.size() >= 2
                           ? std::string(id.substr(0, 2)) + "/" + std::string(id)
                           : std::string(id);
    // The built name is checked, so a malformed id yields an empty name rather than a path.
    return IsBackupFileName(name) ? name : std::string();
}

std::string ScanBackup::FindFile(std::uint32_t category, const std::string& devicePath) const
{
    return FindBackupFile(files_, category, devicePath);
}

std::optional<BackupDatabase> ScanBackup::FindDatabase(std::uint32_t category, const std::string& devicePath) const
{
    return FindBackupDatabase(files_, category, devicePath);
}

ScanStatus ScanBackup::Open(const BackupDatabase& source, std::unique_ptr<ScanDatabase>& database)
{
    // The pre-increment names the first copy database1.sqlite and the next database2.sqlite, so
    // each copy in one scan gets a name of its own.
    return OpenBackupDatabase(folder_, source, scratch_, "database" + std::to_string(++copies_) + ".sqlite", database,
                              stop_);
}

ScanStatus ScanBackup::Open(std::uint32_t category, const std::string& devicePath,
                            std::unique_ptr<ScanDatabase>& database)
{
    const auto source = FindDatabase(category, devicePath);
    if (!source) return ScanStatus::Failure(ScanStatus::NotInBackup, devicePath + " is not in the backup");
    return Open(*source, database);
}

FileResult ScanBackup::OpenFile(const std::string& backupFileName, UniqueFd& fd) const
{
    // The name is checked before any path is built; a name that fails is reported as outside the
    // folder without touching the file system.
    if (!IsBackupFileName(backupFileName)) return FileResult::Failure(FileError::kOutside, backupFileName);
    return OpenFileBeneath(folder_, backupFileName, fd);
}

std::optional<std::vector<std::uint8_t>> ScanBackup::ReadFile(const std::string& backupFileName,
                                                              std::size_t maxBytes) const
{
    UniqueFd fd;
    std::vector<std::uint8_t> bytes;
    FileResult result = OpenFile(backupFileName, fd);
    // The read runs only after a successful open; any failure, a file over maxBytes included,
    // becomes nullopt and its reason is dropped.
    if (result.ok()) result = ReadOpenFile(fd.get(), maxBytes, bytes, backupFileName);
    if (!result.ok()) return std::nullopt;
    return bytes;
}

std::optional<std::uint64_t> ScanBackup::FileSize(const std::string& backupFileName, FileError* error) const
{
    UniqueFd fd;
    struct stat facts {};
    FileResult opened = OpenFile(backupFileName, fd);
    // A failed fstat replaces the open's success with the errno reason, so *error reports that
    // reason.
    if (opened.ok() && fstat(fd.get(), &facts) != 0) opened = FileResultFromErrno(errno, backupFileName);
    // *error is written on success too, carrying the success code.
    if (error != nullptr) *error = opened.code;
    if (!opened.ok()) return std::nullopt;
    return static_cast<std::uint64_t>(facts.st_size);
}

ManifestCompanions& ScanBackup::Manifest()
{
    // Built on first call and kept, so later calls reuse the same reader.
    if (!manifest_) manifest_ = std::make_unique<ManifestCompanions>(folder_, scratch_);
    return *manifest_;
}
