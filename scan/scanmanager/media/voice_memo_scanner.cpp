// Voice memos. Older layouts keep them in Media/Recordings/ (MediaDomain, the manifest
// reader's media category) with CloudRecordings.db (ZCLOUDRECORDING) or the older
// Recordings.db (ZRECORDING) beside them; newer ones in the Voice Memos app-group container,
// which the manifest reader files in no category, so its files are read from the backup's
// Manifest.db the way the Reminders companions are. The databases date the recordings
// (Apple time) by the file name in ZPATH; a recording they do not name keeps the
// manifest's date when the reader has it.
#include <algorithm>
#include <array>
#include <unordered_map>

#include "foundation/diagnostics/log.h"
#include "scan/data_type.h"
#include "scan/scanmanager/core/apple_time.h"
#include "scan/scanmanager/core/backup_categories.h"
#include "scan/scanmanager/media/media_delivery.h"
#include "scan/scanmanager/media/media_scan.h"

namespace {

constexpr std::array<std::string_view, 2> kRecordingFolders{"/var/mobile/Media/Recordings/",
                                                            "/var/mobile/Library/Recordings/"};
constexpr const char* kContainerDomain = "AppDomainGroup-group.com.apple.VoiceMemos.shared";
constexpr const char* kContainerFolder = "Recordings/";
// Preferred first: the newer database names more recordings.
constexpr std::array<const char*, 2> kDatabases{"CloudRecordings.db", "Recordings.db"};

struct Recording {
    std::string sourcePath;
    std::string name;
    std::int64_t time = 0;
};

using RecordingDates = std::unordered_map<std::string, std::int64_t>;  // base name of ZPATH

void ReadDates(ScanDatabase& database, RecordingDates& dates, ScanSink& sink)
{
    // a damaged copy without its recordings' table: the manifest's dates serve
    if (database.MissingTables({"ZCLOUDRECORDING", "ZRECORDING"}).size() == 2) {
        sink.TablesMissing(DataTypeVoice, "ZCLOUDRECORDING");
    }
    for (const char* table : {"ZCLOUDRECORDING", "ZRECORDING"}) {
        if (!HasColumns(database.Columns(table), {"ZPATH", "ZDATE"})) continue;
        Statement rows(database, std::string("SELECT ZPATH, ZDATE FROM ") + table);
        while (rows.Step()) dates.emplace(std::string(BaseName(rows.Text(0))), AppleSecondsToUnix(rows.Real(1)));
        if (!rows.ok()) WriteLogLineA("[Scan] %s: %s", table, rows.Error().c_str());
        return;
    }
}

// The dates of the first of the folder's databases that opens. A database the backup
// folder lacks is a missing file of the type; the next one stands in for it.
void ReadDatesFrom(MediaScan& scan, const std::vector<BackupDatabase>& databases, RecordingDates& dates)
{
    for (const BackupDatabase& source : databases) {
        std::unique_ptr<ScanDatabase> database;
        const ScanStatus status = scan.backup.Open(source, database);
        if (status.ok()) {
            ReadDates(*database, dates, scan.context.sink);
            return;
        }
        WriteLogLineA("[Scan] voice memo database: %s", status.message.c_str());
        if (status.code == ScanStatus::MissingFromFolder) scan.context.sink.FileMissing(DataTypeVoice);
    }
}

// One folder of recordings: its files with their manifest dates, and its databases,
// preferred first.
struct RecordingFolder {
    std::vector<Recording> files;
    std::vector<BackupDatabase> databases;
};

bool IsRecording(const ExtensionLists& extensions, std::string_view name, const RecordingDates& dates)
{
    return extensions.KindOf(name) == MediaKindVoice || dates.count(std::string(name));
}

void CollectFromCategory(MediaScan& scan, std::vector<RecordingFolder>& folders)
{
    const FileList* files = scan.backup.Files().GetFileList(backup_category::kMedia);
    if (!files) return;
    for (const std::string_view prefix : kRecordingFolders) {
        RecordingFolder folder;
        for (const BackupFileRecord* record : *files) {
            const std::string_view path = record->devicePath.View();
            if (!path.starts_with(prefix) || path.find('/', prefix.size()) != std::string_view::npos) continue;
            std::string name = scan.backup.FileNameOf(*record);
            if (name.empty()) continue;
            folder.files.push_back({std::move(name), std::string(BaseName(path)),
                                    record->birth ? record->birth : record->lastModified});
        }
        for (const char* databaseName : kDatabases) {
            if (auto database = scan.backup.FindDatabase(backup_category::kMedia, std::string(prefix) + databaseName)) {
                folder.databases.push_back(std::move(*database));
            }
        }
        if (!folder.files.empty()) folders.push_back(std::move(folder));
    }
}

void CollectFromContainer(MediaScan& scan, std::vector<RecordingFolder>& folders)
{
    RecordingFolder folder;
    std::array<std::string, kDatabases.size()> databaseNames;
    for (const ManifestFile& file : scan.backup.Manifest().FilesUnder(kContainerDomain, kContainerFolder)) {
        const std::string_view rest = std::string_view(file.relativePath).substr(std::string_view(kContainerFolder).size());
        if (rest.empty() || rest.find('/') != std::string_view::npos) continue;
        for (std::size_t i = 0; i < kDatabases.size(); ++i) {
            if (rest == kDatabases[i]) databaseNames[i] = file.backupFileName;
        }
        folder.files.push_back({file.backupFileName, std::string(rest), 0});
    }
    for (const std::string& name : databaseNames) {
        if (!name.empty()) folder.databases.push_back(scan.backup.Manifest().Complete(name));
    }
    if (!folder.files.empty()) folders.push_back(std::move(folder));
}

}  // namespace

ScanStatus ScanVoiceMemos(MediaScan& scan)
{
    std::vector<RecordingFolder> folders;
    CollectFromCategory(scan, folders);
    CollectFromContainer(scan, folders);

    std::vector<Recording> recordings;
    for (RecordingFolder& folder : folders) {
        RecordingDates dates;
        ReadDatesFrom(scan, folder.databases, dates);
        for (Recording& file : folder.files) {
            if (!IsRecording(scan.extensions, file.name, dates)) continue;
            if (const auto date = dates.find(file.name); date != dates.end() && date->second > 0) {
                file.time = date->second;
            }
            recordings.push_back(std::move(file));
        }
    }
    std::sort(recordings.begin(), recordings.end(), [](const Recording& a, const Recording& b) {
        return a.time != b.time ? a.time < b.time : a.name < b.name;
    });
    return DeliverMedia(
        scan.context, scan.backup, DataTypeVoice, scan.filterRepeat, recordings,
        [](const Recording& r) { return DayTitle(r.time); },
        [](const Recording& r) { return MediaItem{r.sourcePath, r.name, MediaKindVoice}; });
}
