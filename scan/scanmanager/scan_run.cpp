#include "scan/scanmanager/scan_run.h"

#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "backup/files/backup_records.h"
#include "foundation/diagnostics/log.h"
#include "platform/files/beneath_folder.h"
#include "platform/files/regular_file.h"
#include "scan/data_type.h"
#include "scan/scanmanager/backup_database.h"
#include "scan/scanmanager/manifest_companions.h"
#include "scan/scanmanager/scanners.h"

namespace {

// [SECTION] Where each type's databases are

constexpr std::uint32_t kCategoryMessages = 1;
constexpr std::uint32_t kCategoryAddressBook = 2;
constexpr std::uint32_t kCategoryCallHistory = 3;
constexpr std::uint32_t kCategoryNotes = 4;
constexpr std::uint32_t kCategorySafari = 5;
constexpr std::uint32_t kCategoryCalendar = 6;

constexpr const char* kAddressBookPath = "/var/mobile/Library/AddressBook/AddressBook.sqlitedb";

using Scanner = ScanStatus (*)(ScanDatabase&, ScanContext&);

struct DatabaseSource {
    std::uint32_t type;
    std::uint32_t category;
    const char* devicePath;
    Scanner scan;
    bool onlyWhenPreviousMissing;  // an older database that newer backups keep as a stale copy
};

constexpr std::array<DatabaseSource, 9> kSources{{
    {DataTypeSms, kCategoryMessages, "/var/mobile/Library/SMS/sms.db", ScanSms, false},
    {DataTypeCallHistory, kCategoryCallHistory, "/var/mobile/Library/CallHistoryDB/CallHistory.storedata",
     ScanCallHistory, false},
    {DataTypeCallHistory, kCategoryCallHistory, "/var/wireless/Library/CallHistory/call_history.db", ScanCallHistory,
     true},
    {DataTypeAddressBook, kCategoryAddressBook, kAddressBookPath, ScanAddressBook, false},
    {DataTypeBookMark, kCategorySafari, "/var/mobile/Library/Safari/Bookmarks.db", ScanBookmarks, false},
    {DataTypeReminder, kCategoryCalendar, "/var/mobile/Library/Calendar/Calendar.sqlitedb", ScanCalendarReminders,
     false},
    {DataTypeMemo, kCategoryNotes, "/var/mobile/Applications/group.com.apple.notes/NoteStore.sqlite", ScanNoteStore,
     false},
    {DataTypeMemo, kCategoryNotes, "/var/mobile/Library/Notes/notes.sqlite", ScanLegacyNotes, false},
    {DataTypeCalendar, kCategoryCalendar, "/var/mobile/Library/Calendar/Calendar.sqlitedb", ScanCalendar, false},
}};

constexpr std::uint32_t kPhaseReading = 1;
constexpr int kNoAccount = -1;

// Why the user hears of a skipped type; 0 for what is no fault of the backup's files (a
// database missing, of an unknown schema, or a stopped scan).
int SkipReason(ScanStatus::Code code)
{
    switch (code) {
    case ScanStatus::NotADatabase:
    case ScanStatus::Damaged:
    case ScanStatus::QueryFailed: return kScanSkipDamaged;
    case ScanStatus::Unreadable:
    case ScanStatus::CopyFailed: return kScanSkipUnreadable;
    case ScanStatus::Refused: return kScanSkipRefused;
    default: return 0;
    }
}

// [SECTION] The program's progress interface as the scanners' sink

class ProgressSink final : public ScanSink {
public:
    ProgressSink(IScanProgress& progress, const std::atomic<bool>& stopRequested)
        : progress_(progress), stopRequested_(stopRequested)
    {
    }
    bool StopRequested() const override { return stopRequested_.load(std::memory_order_relaxed); }
    void DeliverChain(std::uint32_t type, void* firstRecord) override
    {
        progress_.OnScanData(static_cast<int>(type), firstRecord);
    }
    void ReportProgress(std::uint32_t type, int current, int total) override
    {
        progress_.OnScanProgress(static_cast<int>(type), kPhaseReading, current, total, current, total, kNoAccount);
    }
    void ReportSkipped(std::uint32_t type, int reason)
    {
        progress_.OnScanProgress(static_cast<int>(type), kScanPhaseSkipped, 0, 0, reason, 0, kNoAccount);
    }

private:
    IScanProgress& progress_;
    const std::atomic<bool>& stopRequested_;
};

// [SECTION] One scan

class Scan {
public:
    Scan(const ScanRequest& request, RecordArena& arena, const std::atomic<bool>& stopRequested)
        : request_(request), stopRequested_(stopRequested), sink_(*request.progress, stopRequested),
          context_{arena, sink_, contacts_}
    {
    }

    void Run()
    {
        if (request_.typeMask & (DataTypeSms | DataTypeCallHistory)) LoadContacts();
        bool previousFound = false;
        for (const DatabaseSource& source : kSources) {
            if (sink_.StopRequested()) return;
            if (!(request_.typeMask & source.type)) continue;
            if (source.onlyWhenPreviousMissing && previousFound) continue;
            previousFound = ScanSource(source);
            if (source.type == DataTypeReminder) ScanReminderStores();
        }
    }

private:
    // True when the backup holds the source's database.
    bool ScanSource(const DatabaseSource& source)
    {
        const auto database = FindBackupDatabase(*request_.files, source.category, source.devicePath);
        if (!database) return false;
        Report(source.type, source.devicePath, ReadDatabase(*database, source.scan));
        return true;
    }

    ScanStatus ReadDatabase(const BackupDatabase& source, Scanner scan)
    {
        std::unique_ptr<ScanDatabase> database;
        ScanStatus status =
            OpenBackupDatabase(request_.backupFolder, source, scratch_, NextCopyName(), database, &stopRequested_);
        if (status.ok()) status = scan(*database, context_);
        // A statement refused (a view in a table's place) or stopped at its budget is damage,
        // whatever the scanner made of its failure; what it read before stays delivered.
        if (database && !database->Damage().empty()) {
            status = ScanStatus::Failure(ScanStatus::Damaged, database->Damage());
        }
        return status;
    }

    // Reminders stores of iOS 13 and later: the manifest reader names them by backup file
    // name only, so the databases among them are told by their header and their companions
    // come from the backup's Manifest.db.
    void ScanReminderStores()
    {
        const StringList* stores = request_.files->GetReminderStoreFiles();
        if (!stores) return;
        std::unique_ptr<ManifestCompanions> companions;
        for (const RecordString& name : *stores) {
            if (sink_.StopRequested()) return;
            const std::string file(name.View());
            if (!IsBackupFileName(file)) continue;
            if (const ScanStatus header = SqliteHeader(file); !header.ok()) {
                if (header.code != ScanStatus::NotADatabase) Report(DataTypeReminder, file.c_str(), header);
                continue;
            }
            if (!companions) companions = std::make_unique<ManifestCompanions>(request_.backupFolder, scratch_);
            Report(DataTypeReminder, file.c_str(), ReadDatabase(companions->Complete(file), ScanReminderStore));
        }
    }

    void LoadContacts()
    {
        const auto source = FindBackupDatabase(*request_.files, kCategoryAddressBook, kAddressBookPath);
        if (!source) return;
        std::unique_ptr<ScanDatabase> database;
        ScanStatus status =
            OpenBackupDatabase(request_.backupFolder, *source, scratch_, NextCopyName(), database, &stopRequested_);
        if (status.ok()) status = LoadContactNames(*database, contacts_);
        if (!status.ok()) WriteLogLineA("[Scan] contact names: %s", status.message.c_str());
    }

    // Ok for a backup file that starts like an SQLite database; NotADatabase for any other
    // file; the opener's refusal (a link, a FIFO) as such.
    ScanStatus SqliteHeader(const std::string& name) const
    {
        static constexpr char kMagic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
        UniqueFd file;
        std::vector<std::uint8_t> header;
        FileResult read = OpenFileBeneath(request_.backupFolder, name, file);
        if (read.ok()) read = ReadFileHead(file.get(), sizeof kMagic, header, name);
        if (read.code == FileError::kLink || read.code == FileError::kNotRegular || read.code == FileError::kOutside) {
            return ScanStatus::Failure(ScanStatus::Refused, read.message);
        }
        if (!read.ok()) return ScanStatus::Failure(ScanStatus::Unreadable, read.message);
        const bool sqlite = header.size() == sizeof kMagic && std::memcmp(header.data(), kMagic, sizeof kMagic) == 0;
        return sqlite ? ScanStatus::Success() : ScanStatus::Failure(ScanStatus::NotADatabase, name);
    }

    // Logs why a source was skipped and tells the program once per type, unless the scan
    // was stopped or the fault is not the backup file's.
    void Report(std::uint32_t type, const char* source, const ScanStatus& status)
    {
        if (status.ok() || status.code == ScanStatus::Stopped || sink_.StopRequested()) return;
        WriteLogLineA("[Scan] type 0x%x skipped %s: %s", type, source, status.message.c_str());
        const int reason = SkipReason(status.code);
        if (reason != 0 && reportedTypes_.insert(type).second) sink_.ReportSkipped(type, reason);
    }

    std::string NextCopyName() { return "database" + std::to_string(++copies_) + ".sqlite"; }

    const ScanRequest& request_;
    const std::atomic<bool>& stopRequested_;
    ProgressSink sink_;
    ContactNames contacts_;
    ScanContext context_;
    DatabaseCopyFolder scratch_;
    int copies_ = 0;
    std::set<std::uint32_t> reportedTypes_;
};

}  // namespace

void RunScan(const ScanRequest& request, RecordArena& arena, const std::atomic<bool>& stopRequested)
{
    if (request.progress && request.files) Scan(request, arena, stopRequested).Run();
    if (request.progress) request.progress->OnScanData(0, nullptr);
}
