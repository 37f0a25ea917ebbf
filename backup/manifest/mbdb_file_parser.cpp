/*
 * Reads a backup's manifest on a worker thread and files its records into per-category lists that
 * the scan and export code query afterwards. StartParse stops and joins any earlier thread.
 * ManifestParseThread then clears the old state and checks Manifest.plist for encryption, and
 * ReadManifest sniffs the file's first bytes to choose the Manifest.mbdb reader or the SQLite
 * path. Both paths end in AddRecord, which gives each record to allRecords_ and puts plain
 * pointers to it in the category lists and the device-path look-ups. Progress and the outcome
 * reach the window only as posted messages, and the lists are read once WM_MANIFEST_PARSED
 * arrives.
 */
#include "backup/manifest/mbdb_file_parser.h"

#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>

#include "backup/files/backup_file_category.h"
#include "backup/files/backup_file_names.h"
#include "backup/local/local_backup_info.h"
#include "backup/manifest/manifest_db.h"
#include "backup/manifest/manifest_db_batch.h"
#include "backup/manifest/manifest_file_blob.h"
#include "backup/manifest/mbdb_reader.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/diagnostics/log.h"
#include "foundation/system/os_version.h"
#include "platform/files/regular_file.h"
#include "platform/text/utf.h"
#include "foundation/settings/window_messages.h"
#include "update/update.h"

namespace {

constexpr char kSqliteMagic[] = "SQLite format 3";
// The literal's length without its terminating null, 15 bytes. It is both how much of the file's
// head is read and how much of it is compared with the SQLite magic.
constexpr std::size_t kSniffBytes = sizeof kSqliteMagic - 1;

// Records reserved ahead from the row count; a count beyond real backups is not trusted.
constexpr int64_t kMaxReservedRecords = 1 << 20;

}  // namespace

// The stop flag is set before the join, so a parse in progress leaves its row or record loop at
// the next check instead of running to the end. Only after the join does Clear free the records
// the thread could still be filing.
CMbdbFileParser::~CMbdbFileParser()
{
    stop_ = true;
    if (parseThread_.joinable()) parseThread_.join();
    Clear();
}

bool CMbdbFileParser::StartParse(HWND window)
{
    // Waits for a running parse however long it takes: two parse threads never write the
    // lists at once, and it checks the stop flag before every record.
    if (parseThread_.joinable()) {
        stop_ = true;
        parseThread_.join();
    }
    window_ = window;
    // The major version picks the manifest's name: below 10 the reader looks for Manifest.mbdb, so
    // a Manifest.db in a folder whose version reads below 10 is reported missing.
    iosVersion_ = IosMajorVersion(theDeviceVersion);
    manifestPath_ = WideToUtf8(theBackupFolder) + (iosVersion_ < 10 ? "Manifest.mbdb" : "Manifest.db");
    // Reset only after the old thread has joined, so the new thread never sees a stop meant for
    // the old one.
    stop_ = false;
    parseThread_ = std::thread(&CMbdbFileParser::ManifestParseThread, this);
    return true;
}

void CMbdbFileParser::ManifestParseThread()
{
    // Emptied on the parse thread rather than in StartParse, so an encrypted or unreadable backup
    // still ends with empty lists instead of the previous backup's records.
    Clear();
    readError_ = {};
    // The Manifest.plist beside the manifest; an unreadable one counts as not encrypted.
    const std::string plistPath = manifestPath_.substr(0, manifestPath_.rfind('.')) + ".plist";
    LocalBackupInfo backupFacts;
    backupFacts.ReadManifestPlist(plistPath);
    const bool encrypted = backupFacts.isEncrypted != 0;
    bool parsed = false;
    // An encrypted backup is not read at all: the window gets wParam 1 and lParam 0, and the lists
    // stay empty.
    if (!encrypted) {
        try {
            parsed = ReadManifest();
        } catch (const std::bad_alloc&) {
            // Out of memory ends the walk; the records read so far stay.
            WriteLogLineA("[Analyse] out of memory after %zu files", allRecords_.count);
            parsed = allRecords_.count > 0;
        }
    }
    // Posted, so the thread does not wait on the window. The window learns only the two flags and
    // reads LastReadError itself.
    PostMessage(window_, WM_MANIFEST_PARSED, encrypted ? 1 : 0, parsed ? 1 : 0);
}

// The part after the last '/', e.g. "Manifest.db". For a path without '/', rfind gives npos, npos
// + 1 wraps to 0, and the whole path is returned.
std::string CMbdbFileParser::ManifestName() const { return manifestPath_.substr(manifestPath_.rfind('/') + 1); }

void CMbdbFileParser::NoteReadError(ManifestReadError::Kind kind, const std::string& reason)
{
    // Only the last noted error is kept; a later note replaces an earlier one.
    readError_ = {kind, reason};
    WriteLogLineA("[Analyse] %s", reason.c_str());
}

void CMbdbFileParser::NoteFileError(const FileResult& result)
{
    using Kind = ManifestReadError::Kind;
    // Each failing code maps to one of three kinds: missing, unreadable, or refused for what the
    // file is or for its size. kOk notes nothing.
    switch (result.code) {
    case FileError::kOk: return;
    case FileError::kMissing: NoteReadError(Kind::kMissing, result.message); return;
    case FileError::kAccessDenied:
    case FileError::kFailed:
    case FileError::kWriteFailed: NoteReadError(Kind::kUnreadable, result.message); return;
    case FileError::kLink:
    case FileError::kNotRegular:
    case FileError::kOutside:
    case FileError::kTooLarge: NoteReadError(Kind::kRefused, result.message); return;
    }
}

bool CMbdbFileParser::ReadManifest()
{
    // Opened without waiting and checked before anything is read: a FIFO or a link in its
    // place is refused.
    UniqueFd manifest;
    if (const FileResult opened = OpenRegularFile(manifestPath_, manifest); !opened.ok()) {
        NoteFileError(opened);
        return false;
    }
    struct stat info {};
    // A failed fstat gives size 0, which is then reported as an empty manifest.
    const int64_t size = fstat(manifest.get(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
    WriteLogLine(L"[Analyse] Sys(%ls) 64(%d) ver(%ls) filesize(%" PRId64 L")",
                 GetWindowsVersionString().c_str(), IsWow64() ? 1 : 0,
                 theUpdate.GetVersion().c_str(), size);
    if (size <= 0) {
        NoteReadError(ManifestReadError::Kind::kDamaged, manifestPath_ + ": empty");
        return false;
    }

    std::vector<uint8_t> head;
    // A file shorter than kSniffBytes gives a shorter head, which then fails the SQLite check.
    if (const FileResult read = ReadFileHead(manifest.get(), kSniffBytes, head, manifestPath_); !read.ok()) {
        NoteFileError(read);
        return false;
    }
    // The Manifest.mbdb header is tried first, and that file is read whole into memory up to
    // kMaxManifestMbdbBytes. The SQLite path instead opens the file by name through ManifestDb.
    if (IsMbdbHeader(head.data(), head.size())) {
        std::vector<uint8_t> bytes;
        if (const FileResult read = ReadOpenFile(manifest.get(), kMaxManifestMbdbBytes, bytes, manifestPath_);
            !read.ok()) {
            NoteFileError(read);
            return false;
        }
        return ParseManifestMbdb(bytes.data(), bytes.size());
    }
    if (head.size() == kSniffBytes && std::memcmp(head.data(), kSqliteMagic, kSniffBytes) == 0) {
        // The descriptor is closed before SQLite opens the same path, so the file is not held open
        // twice during the walk.
        manifest.reset();
        return ParseManifestDb();
    }
    NoteReadError(ManifestReadError::Kind::kDamaged, manifestPath_ + ": neither Manifest.mbdb nor an SQLite database");
    return false;
}

bool CMbdbFileParser::ParseManifestDb()
{
    using Kind = ManifestReadError::Kind;
    ManifestDb db(&stop_);
    std::string error;
    if (!db.Open(manifestPath_, error)) {
        NoteReadError(Kind::kDamaged, "Manifest.db: " + error);
        return false;
    }
    // A count that fails on damage leaves the total unknown; the rows before the damage are
    // still read.
    int64_t total = 0;
    if (!db.CountFiles(total, error)) {
        // A count broken off by a stop is not an error: the thread reports the manifest as parsed,
        // with whatever was read, which is nothing here.
        if (stop_) return true;
        NoteReadError(Kind::kDamaged, "Manifest.db: " + error);
        total = 0;
    } else if (total <= 0) {
        NoteReadError(Kind::kDamaged, "Manifest.db lists no files");
        return false;
    }
    // Restarts at 0 for each parse, so this parse's first whole percentage is posted again.
    lastPercent_ = 0;
    const ManifestFileBlobReader blobReader;
    // One processor stays with this thread, which reads the rows and so sets the pace.
    const unsigned processors = std::max(std::thread::hardware_concurrency(), 2u);
    // With 8 processors there are 7 decode threads, capped at kMaxManifestDecodeThreads. A
    // hardware_concurrency of 0 or 1 is raised to 2, which still gives one decode thread.
    const unsigned threads = std::min(processors - 1, kMaxManifestDecodeThreads);
    // Rows come in table order, the cheapest to read, and are decoded on other threads while
    // the next batch is read; sorting by file id afterwards gives the lists the ids' order.
    std::vector<ManifestRecord> kept;
    // Clamped so that a damaged count cannot reserve an unbounded vector; an unknown total of 0
    // reserves nothing.
    kept.reserve(static_cast<std::size_t>(std::clamp<int64_t>(total, 0, kMaxReservedRecords)));
    ManifestRowBatch batch;
    ManifestDecodePool decoders(threads, blobReader);
    // Progress is kept.size() against the table's row count. Rows that decode to nothing never
    // count as done, so the last percentage can stay below 100.
    const auto decodeBatch = [&] {
        decoders.Submit(batch, kept);
        ReportProgress(kept.size(), static_cast<uint64_t>(total));
    };
    const bool walked = db.ForEachFile(
        [&](const ManifestDbRow& row) {
            // Returning false ends ForEachFile's walk. After a stop, the rows already in the
            // partial batch are not submitted either.
            if (stop_) return false;
            batch.Add(row);
            // Full batches are submitted while the walk goes on, so decoding overlaps the reading
            // of the next rows.
            if (batch.Size() == kManifestBatchRows) decodeBatch();
            return true;
        },
        error);
    if (!stop_) decodeBatch();
    // Runs on every path after the walk, stop included, before kept is sorted.
    decoders.Finish(kept);
    ReportProgress(kept.size(), static_cast<uint64_t>(total));
    // A walk that fails part-way keeps the records decoded so far and reports the damage with
    // their count.
    if (!walked && !stop_) {
        NoteReadError(Kind::kDamaged, "Manifest.db damaged after " + std::to_string(kept.size()) + " files: " + error);
    }
    // Only a failed walk that kept nothing counts as not parsed; a stop returns true even with
    // kept empty.
    if (!walked && !stop_ && kept.empty()) return false;
    // stable_sort keeps table order among equal file ids. FileIdBefore compares the precomputed
    // 8-byte keys and looks at the whole ids only on a tie.
    std::stable_sort(kept.begin(), kept.end(), FileIdBefore);
    // Sized from the whole set before any record is added, so the look-ups do not rehash while
    // filing.
    ReserveLookups(kept);
    for (ManifestRecord& made : kept) AddRecord(std::move(made));
    return true;
}

bool CMbdbFileParser::ParseManifestMbdb(const uint8_t* data, std::size_t size)
{
    // Records are added as they are read, in file order, without the sort the Manifest.db path
    // does.
    lastPercent_ = 0;
    MbdbReader reader(data, size);
    MbdbRecord entry;
    while (!stop_) {
        const MbdbStep step = reader.Next(entry);
        if (step == MbdbStep::End) break;
        if (step == MbdbStep::Truncated) {
            NoteReadError(ManifestReadError::Kind::kDamaged,
                          "Manifest.mbdb damaged: stopped at offset " + std::to_string(reader.Position()) + " of " +
                              std::to_string(size) + " after " + std::to_string(allRecords_.count) + " files");
            break;
        }
        // Entries with neither domain nor relative path, and entries of size 0, are skipped, but
        // they still advance progress.
        if ((!entry.domain.empty() || !entry.relativePath.empty()) && entry.size != 0) {
            auto record = std::make_unique<BackupFileRecord>();
            record->domain.Assign(entry.domain);
            record->relativePath.Assign(entry.relativePath);
            record->devicePath.Assign(BackupDomainToPath(entry.domain, entry.relativePath));
            record->fileId.Assign(BackupFileId(entry.domain, entry.relativePath));
            record->size = entry.size;
            // The three mbdb time fields go, in order, to lastModified, lastStatusChange and
            // birth.
            record->lastModified = entry.firstTime;
            record->lastStatusChange = entry.secondTime;
            record->birth = entry.thirdTime;
            AddRecord(MakeManifestRecord(std::move(record)));
        }
        // Progress is the reader's byte offset against the file size, so for an undamaged file the
        // last record brings it to 100.
        ReportProgress(reader.Position(), size);
    }
    // Also true after truncation: the records before the damage stay, and the damage is in
    // readError_.
    return true;
}

void CMbdbFileParser::ReportProgress(uint64_t done, uint64_t total)
{
    if (total == 0) return;
    // For 2500 done of 10000 this gives 25. It is posted only if above the last posted value, so
    // repeats and falls are dropped.
    const int percent =
        static_cast<int>(static_cast<float>(done) / static_cast<float>(total) * 100.0f);
    if (percent <= lastPercent_) return;
    lastPercent_ = percent;
    PostMessage(window_, WM_MANIFEST_PROGRESS, 0, percent);
}

void CMbdbFileParser::ReserveLookups(const std::vector<ManifestRecord>& records)
{
    // Counts are per look-up index, category - 1. A calendar record counts in two, matching the
    // two lists ClassifyFile puts it in.
    std::size_t perCategory[kFileListCount - 1] = {};
    for (const ManifestRecord& made : records) {
        if (made.category.kind == BackupFileClass::Category) ++perCategory[made.category.category - 1];
        if (made.category.kind == BackupFileClass::Calendar) {
            ++perCategory[kCalendarCategory - 1];
            ++perCategory[kCalendarCategory];
        }
    }
    try {
        for (std::size_t index = 0; index < kFileListCount - 1; ++index) {
            pathIndex_[index].reserve(perCategory[index]);
        }
    } catch (const std::bad_alloc&) {
        // Without the room the look-ups grow as records come: slower, not wrong.
    }
}

void CMbdbFileParser::AddRecord(ManifestRecord made)
{
    // The raw pointer is pushed while made still owns the record, and ownership is released only
    // afterwards. If PushBack throws, made frees the record and no list holds it.
    BackupFileRecord* owned = made.record.get();
    allRecords_.PushBack(owned);
    made.record.release();
    ClassifyFile(owned, made.category, made.pathHash);
}

void CMbdbFileParser::ClassifyFile(BackupFileRecord* record, const BackupFileCategory& category,
                                   std::size_t pathHash)
{
    // Calendar records go into two neighbouring categories. A reminder-store record adds only its
    // backup file name, as a string. Unlisted records stay only in allRecords_.
    switch (category.kind) {
    case BackupFileClass::Category:
        AppendToCategory(category.category, record, pathHash);
        break;
    case BackupFileClass::Calendar:
        AppendToCategory(kCalendarCategory, record, pathHash);
        AppendToCategory(kCalendarCategory + 1, record, pathHash);
        break;
    case BackupFileClass::Qq:
        fileLists_[kQqListIndex].PushBack(record);
        break;
    case BackupFileClass::ReminderStore:
        // An empty file name adds nothing.
        if (std::string name = BackupFileNameOf(*record); !name.empty()) {
            reminderStoreFiles_.PushBack(std::string_view(name));
        }
        break;
    case BackupFileClass::Unlisted:
        break;
    }
}

void CMbdbFileParser::AppendToCategory(uint32_t category, BackupFileRecord* record, std::size_t pathHash)
{
    // Categories 1 to 9 map to lists 0 to 8, and category 10 maps to list 10, past the list at
    // kQqListIndex 9. The look-up index is always category - 1, so category 10 uses pathIndex_[9].
    const std::size_t index = category == kLastFileCategory ? kFileListCount - 1 : category - 1;
    fileLists_[index].PushBack(record);
    // The first record with a device path answers look-ups, as a walk of the list would.
    pathIndex_[category - 1].try_emplace(DevicePathKey{record->devicePath.View(), pathHash}, record);
}

void CMbdbFileParser::Clear()
{
    // Only allRecords_ owns records, so it alone deletes them; every other list holds the same
    // pointers and is only emptied.
    for (BackupFileRecord* record : allRecords_) delete record;
    allRecords_.Clear();
    for (FileList& list : fileLists_) list.Clear();
    // The look-up keys are string_views into the records' device paths, so the indexes are cleared
    // along with the deletion.
    for (auto& index : pathIndex_) index.clear();
    reminderStoreFiles_.Clear();
    wxAccounts_.Clear();
    whatsAppDbs_.Clear();
}

FileList* CMbdbFileParser::GetFileList(uint32_t category)
{
    if (category < kFirstFileCategory || category > kLastFileCategory) return nullptr;
    return &fileLists_[category == kLastFileCategory ? kFileListCount - 1 : category - 1];
}

const BackupFileRecord* CMbdbFileParser::FindRecord(uint32_t category,
                                                    std::string_view devicePath) const
{
    // An empty path is rejected before any hashing.
    if (category < kFirstFileCategory || category > kLastFileCategory || devicePath.empty()) {
        return nullptr;
    }
    const auto& index = pathIndex_[category - 1];
    // Hashed with DevicePathHash, the same hash stored at filing time; DevicePathKey equality
    // compares only the paths.
    const auto found = index.find(DevicePathKey{devicePath, DevicePathHash(devicePath)});
    return found == index.end() ? nullptr : found->second;
}

std::string CMbdbFileParser::BackupFileNameOf(const BackupFileRecord& record) const
{
    return BackupFileName(record.fileId.View(), iosVersion_);
}

bool CMbdbFileParser::GetFilePath(uint32_t category, const char* devicePath, char* buffer)
{
    if (!buffer || !devicePath) return false;
    const BackupFileRecord* record = FindRecord(category, devicePath);
    if (!record) return false;
    const std::string name = BackupFileNameOf(*record);
    // A valid name is 40 or 43 characters: it always fits the buffer.
    if (name.empty() || name.size() >= kBackupFileNameBufferSize) return false;
    // Copies the terminating null too; the caller's buffer must hold kBackupFileNameBufferSize
    // bytes.
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

std::string CMbdbFileParser::FindBackupFileName(uint32_t category, const char* devicePath) const
{
    if (!devicePath) return {};
    const BackupFileRecord* record = FindRecord(category, devicePath);
    return record ? BackupFileNameOf(*record) : std::string();
}

WhatsAppDbList* CMbdbFileParser::FindWhatsAppDbs()
{
    static constexpr std::string_view kChatStorage = "ChatStorage.sqlite";
    // Walks category 10's list and keeps only paths that end exactly in ChatStorage.sqlite; a path
    // ending in "ChatStorage.sqlite-wal" is skipped.
    for (const BackupFileRecord* record : fileLists_[kFileListCount - 1]) {
        const std::string_view path = record->devicePath.View();
        const std::size_t at = path.find(kChatStorage);
        if (at == std::string_view::npos || at + kChatStorage.size() != path.size()) continue;
        auto database = std::make_unique<WhatsAppDbRecord>();
        // The folder keeps its trailing '/': ".../Backup/ChatStorage.sqlite" gives ".../Backup/".
        database->folder.Assign(path.substr(0, at));
        database->fileName.Assign(BackupFileNameOf(*record));
        // Appends without clearing whatsAppDbs_, so each call adds the same databases again.
        whatsAppDbs_.Append(database.release());
    }
    return &whatsAppDbs_;
}

WxAccountRecord* CMbdbFileParser::FindWeChatAccount(int32_t index) const
{
    // A linear walk of the chain; if indexes repeat, the first match wins.
    for (WxAccountRecord* account = wxAccounts_.first; account; account = account->next) {
        if (account->index == index) return account;
    }
    return nullptr;
}
