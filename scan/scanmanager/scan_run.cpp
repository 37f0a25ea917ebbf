#include "scan/scanmanager/scan_run.h"

#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backup/files/backup_records.h"
#include "foundation/diagnostics/log.h"
#include "platform/files/beneath_folder.h"
#include "platform/files/regular_file.h"
#include "scan/data_type.h"
#include "scan/scanmanager/core/backup_categories.h"
#include "scan/scanmanager/core/backup_file.h"
#include "scan/scanmanager/core/scan_backup.h"
#include "scan/scanmanager/media/media_scan.h"
#include "scan/scanmanager/records/scanners.h"
#include "scan/scanmanager/wechat/wechat_scan.h"
#include "scan/scanmanager/whatsapp/whatsapp_scan.h"

namespace {

// [SECTION] Where each type's databases are

using namespace backup_category;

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
    {DataTypeSms, kMessages, "/var/mobile/Library/SMS/sms.db", ScanSms, false},
    {DataTypeCallHistory, kCallHistory, "/var/mobile/Library/CallHistoryDB/CallHistory.storedata",
     ScanCallHistory, false},
    {DataTypeCallHistory, kCallHistory, "/var/wireless/Library/CallHistory/call_history.db", ScanCallHistory,
     true},
    {DataTypeAddressBook, kAddressBook, kAddressBookPath, ScanAddressBook, false},
    {DataTypeBookMark, kSafari, "/var/mobile/Library/Safari/Bookmarks.db", ScanBookmarks, false},
    {DataTypeReminder, kCalendar, "/var/mobile/Library/Calendar/Calendar.sqlitedb", ScanCalendarReminders,
     false},
    {DataTypeMemo, kNotes, "/var/mobile/Applications/group.com.apple.notes/NoteStore.sqlite", ScanNoteStore,
     false},
    {DataTypeMemo, kNotes, "/var/mobile/Library/Notes/notes.sqlite", ScanLegacyNotes, false},
    {DataTypeCalendar, kCalendar, "/var/mobile/Library/Calendar/Calendar.sqlitedb", ScanCalendar, false},
}};

constexpr std::uint32_t kPhaseReading = 1;
constexpr int kNoAccount = -1;
constexpr std::uint32_t kMediaTypes = DataTypePhoto | DataTypeVideo | DataTypeSmsAttach | DataTypeMemoAttach | DataTypeVoice;
constexpr std::uint32_t kWeChatTypes = DataTypeWxAddressBook | DataTypeWxChat | DataTypeWxAttach;
constexpr std::uint32_t kWhatsAppTypes = DataTypeWaChat | DataTypeWaAttach;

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
    void ReportProgress(std::uint32_t type, int current, int total, int accountIndex) override
    {
        progress_.OnScanProgress(static_cast<int>(type), kPhaseReading, current, total, current, total, accountIndex);
    }
    void ReportSkipped(std::uint32_t type, int reason)
    {
        progress_.OnScanProgress(static_cast<int>(type), kScanPhaseSkipped, 0, 0, reason, 0, kNoAccount);
    }
    void FileMissing(std::uint32_t type) override { ++missingFiles_[type]; }
    void TablesMissing(std::uint32_t type, std::string_view tables) override
    {
        WriteLogLineA("[Scan] type 0x%x read without the missing tables %.*s", type, static_cast<int>(tables.size()),
                      tables.data());
        partialTypes_.insert(type);
    }
    // Once per type, after every type was scanned: how many of its files the folder lacks,
    // and whether its database lacked tables read with its records.
    void ReportMissingFiles()
    {
        for (const auto& [type, count] : missingFiles_) {
            progress_.OnScanProgress(static_cast<int>(type), kScanPhaseMissing, 0, 0, count, 0, kNoAccount);
        }
        for (const std::uint32_t type : partialTypes_) {
            progress_.OnScanProgress(static_cast<int>(type), kScanPhaseTablesMissing, 0, 0, 0, 0, kNoAccount);
        }
    }

private:
    IScanProgress& progress_;
    const std::atomic<bool>& stopRequested_;
    std::map<std::uint32_t, int> missingFiles_;
    std::set<std::uint32_t> partialTypes_;
};

// [SECTION] One scan

class Scan {
public:
    Scan(const ScanRequest& request, RecordArena& arena, const std::atomic<bool>& stopRequested)
        : request_(request),
          backup_(*request.files, request.backupFolder, request.iosMajorVersion, &stopRequested),
          sink_(*request.progress, stopRequested),
          context_{arena, sink_, contacts_, request.recoveryObserver}
    {
    }

    void Run()
    {
        if (request_.typeMask & (DataTypeSms | DataTypeCallHistory | DataTypeSmsAttach)) LoadContacts();
        ScanPhoneData();
        if (request_.typeMask & kMediaTypes) ScanMedia();
        if (request_.typeMask & kWeChatTypes) ScanWeChat();
        if (request_.typeMask & kWhatsAppTypes) ScanWhatsApp();
        if (!Stopped()) sink_.ReportMissingFiles();
    }

private:
    bool Stopped() const { return sink_.StopRequested(); }

    void ScanPhoneData()
    {
        bool previousFound = false;
        for (const DatabaseSource& source : kSources) {
            if (Stopped()) return;
            if (!(request_.typeMask & source.type)) continue;
            if (source.onlyWhenPreviousMissing && previousFound) continue;
            previousFound = ScanSource(source);
            if (source.type == DataTypeReminder) ScanReminderStores();
        }
    }

    // True when the backup holds the source's database.
    bool ScanSource(const DatabaseSource& source)
    {
        const auto database = backup_.FindDatabase(source.category, source.devicePath);
        if (!database) return false;
        Report(source.type, source.devicePath, ReadDatabase(*database, source.scan));
        return true;
    }

    ScanStatus ReadDatabase(const BackupDatabase& source, Scanner scan)
    {
        std::unique_ptr<ScanDatabase> database;
        ScanStatus status = backup_.Open(source, database);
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
        for (const RecordString& name : *stores) {
            if (Stopped()) return;
            const std::string file(name.View());
            if (!IsBackupFileName(file)) continue;
            if (const ScanStatus header = SqliteHeader(file); !header.ok()) {
                if (header.code != ScanStatus::NotADatabase) Report(DataTypeReminder, file.c_str(), header);
                continue;
            }
            Report(DataTypeReminder, file.c_str(), ReadDatabase(backup_.Manifest().Complete(file), ScanReminderStore));
        }
    }

    void ScanMedia()
    {
        MediaScan media{backup_, context_, request_.extensions, request_.filterRepeat, request_.typeMask};
        struct MediaSource {
            std::uint32_t types;
            const char* name;
            ScanStatus (*scan)(MediaScan&);
        };
        // in ascending order of their types
        constexpr std::array<MediaSource, 4> kMediaSources{{
            {DataTypePhoto | DataTypeVideo, "camera roll", ScanCameraRoll},
            {DataTypeSmsAttach, "message attachments", ScanMessageAttachments},
            {DataTypeMemoAttach, "note attachments", ScanNoteAttachments},
            {DataTypeVoice, "voice memos", ScanVoiceMemos},
        }};
        for (const MediaSource& source : kMediaSources) {
            if (Stopped()) return;
            if (request_.typeMask & source.types) Report(source.types, source.name, source.scan(media));
        }
    }

    // The manifest reader appends its accounts and databases again at every search, and the
    // program searches before every scan: what a list holds twice is scanned once.
    void ScanWeChat()
    {
        const WxAccountList* accounts = request_.files->GetWeChatAccounts();
        if (!accounts) return;
        MediaScan media{backup_, context_, request_.extensions, request_.filterRepeat, request_.typeMask};
        std::set<std::string> scanned;
        for (const WxAccountRecord* account = accounts->first; account; account = account->next) {
            if (Stopped()) return;
            if (!scanned.emplace(account->accountFolder.View()).second) continue;
            Report(kWeChatTypes, "a WeChat account", ScanWeChatAccount(*account, media));
        }
    }

    void ScanWhatsApp()
    {
        const WhatsAppDbList* databases = request_.files->GetWhatsAppDbs();
        if (!databases) return;
        MediaScan media{backup_, context_, request_.extensions, request_.filterRepeat, request_.typeMask};
        std::set<std::string> scanned;
        for (const WhatsAppDbRecord* database = databases->first; database; database = database->next) {
            if (Stopped()) return;
            if (!scanned.emplace(database->folder.View()).second) continue;
            Report(kWhatsAppTypes, database->folder.c_str(), ScanWhatsAppDatabase(*database, media));
        }
    }

    void LoadContacts()
    {
        std::unique_ptr<ScanDatabase> database;
        ScanStatus status = backup_.Open(kAddressBook, kAddressBookPath, database);
        // A missing file is the contacts type's to tell.
        if (status.code == ScanStatus::NotInBackup || status.code == ScanStatus::MissingFromFolder) return;
        if (status.ok()) status = LoadContactNames(*database, contacts_);
        if (!status.ok()) WriteLogLineA("[Scan] contact names: %s", status.message.c_str());
    }

    // Ok for a backup file that starts like an SQLite database; NotADatabase for any other
    // file; MissingFromFolder when the folder lacks it; the opener's refusal (a link, a FIFO)
    // as such.
    ScanStatus SqliteHeader(const std::string& name) const
    {
        static constexpr char kMagic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
        UniqueFd file;
        std::vector<std::uint8_t> header;
        FileResult read = backup_.OpenFile(name, file);
        if (read.ok()) read = ReadFileHead(file.get(), sizeof kMagic, header, name);
        if (read.code == FileError::kMissing) {
            return ScanStatus::Failure(ScanStatus::MissingFromFolder, read.message);
        }
        if (read.code == FileError::kLink || read.code == FileError::kNotRegular || read.code == FileError::kOutside) {
            return ScanStatus::Failure(ScanStatus::Refused, read.message);
        }
        if (!read.ok()) return ScanStatus::Failure(ScanStatus::Unreadable, read.message);
        const bool sqlite = header.size() == sizeof kMagic && std::memcmp(header.data(), kMagic, sizeof kMagic) == 0;
        return sqlite ? ScanStatus::Success() : ScanStatus::Failure(ScanStatus::NotADatabase, name);
    }

    // Logs why a source was skipped and tells the program once per type, unless the scan
    // was stopped or the fault is not the backup file's; a file the folder lacks is counted
    // for each type asked for, to be told at the end.
    void Report(std::uint32_t type, const char* source, const ScanStatus& status)
    {
        if (status.ok() || status.code == ScanStatus::Stopped || status.code == ScanStatus::NotInBackup ||
            sink_.StopRequested()) {
            return;
        }
        WriteLogLineA("[Scan] type 0x%x skipped %s: %s", type, source, status.message.c_str());
        if (status.code == ScanStatus::MissingFromFolder) {
            FileMissingFor(sink_, type, request_.typeMask);
            return;
        }
        const int reason = SkipReason(status.code);
        if (reason == 0) return;
        // A source of several types (a WeChat account) is said once for each type asked for.
        for (std::uint32_t bit = 1; bit != 0 && bit <= type; bit <<= 1) {
            if ((type & bit) && (request_.typeMask & bit) && reportedTypes_.insert(bit).second) {
                sink_.ReportSkipped(bit, reason);
            }
        }
    }

    const ScanRequest& request_;
    ScanBackup backup_;
    ProgressSink sink_;
    ContactNames contacts_;
    ScanContext context_;
    std::set<std::uint32_t> reportedTypes_;
};

}  // namespace

void RunScan(const ScanRequest& request, RecordArena& arena, const std::atomic<bool>& stopRequested)
{
    if (request.progress && request.files) Scan(request, arena, stopRequested).Run();
    if (request.progress) request.progress->OnScanData(0, nullptr);
}
