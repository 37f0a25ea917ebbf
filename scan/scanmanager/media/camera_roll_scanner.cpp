// Photos and videos of the camera roll. Originals lie under Media/DCIM/<folder>/ (100APPLE,
// 101APPLE ... whose base names repeat from folder to folder) and, for iCloud Photos, under
// Media/PhotoData/CPLAssets/; the thumbnails and metadata beside them under PhotoData are
// never delivered. The extension lists tell photos from videos. Photos.sqlite (ZASSET from
// iOS 14, ZGENERICASSET before) gives an asset's creation date and original file name by
// its folder and file name below Media/; without it the manifest's dates serve.
#include <algorithm>
#include <unordered_map>

#include "foundation/diagnostics/log.h"
#include "scan/data_type.h"
#include "scan/scanmanager/core/backup_categories.h"
#include "scan/scanmanager/core/apple_time.h"
#include "scan/scanmanager/media/media_delivery.h"
#include "scan/scanmanager/media/media_scan.h"

namespace {

// [SECTION] Which files are originals

constexpr std::string_view kMediaFolder = "/var/mobile/Media/";
constexpr std::string_view kDcim = "DCIM/";
constexpr std::string_view kCplAssets = "PhotoData/CPLAssets/";
constexpr std::string_view kPhotoData = "PhotoData/";
constexpr const char* kPhotosDatabase = "/var/mobile/Media/PhotoData/Photos.sqlite";

// A path below Media/ names an original: DCIM/<folder>/<file>, or a file below CPLAssets/.
bool IsOriginal(std::string_view path)
{
    if (path.starts_with(kDcim)) {
        const std::string_view rest = path.substr(kDcim.size());
        const std::size_t slash = rest.find('/');
        return slash != std::string_view::npos && slash > 0 && slash + 1 < rest.size() &&
               rest.find('/', slash + 1) == std::string_view::npos;
    }
    return path.starts_with(kCplAssets) && !path.ends_with("/");
}

// [SECTION] Photos.sqlite

struct AssetFacts {
    std::int64_t time = 0;
    std::string originalName;
};
using AssetIndex = std::unordered_map<std::string, AssetFacts>;  // "<ZDIRECTORY>/<ZFILENAME>"

std::string OriginalNameColumn(ScanDatabase& database, const std::set<std::string>& assets,
                               std::string& join)
{
    const auto attributes = database.Columns("ZADDITIONALASSETATTRIBUTES");
    if (!attributes.count("ZORIGINALFILENAME")) return "NULL";
    if (assets.count("ZADDITIONALATTRIBUTES")) {
        join = " LEFT JOIN ZADDITIONALASSETATTRIBUTES x ON x.Z_PK = a.ZADDITIONALATTRIBUTES";
    } else if (attributes.count("ZASSET")) {
        join = " LEFT JOIN ZADDITIONALASSETATTRIBUTES x ON x.ZASSET = a.Z_PK";
    } else {
        return "NULL";
    }
    return "x.ZORIGINALFILENAME";
}

// A damaged copy without its assets' table dates the files by the manifest: said for the
// types asked for.
void ReportMissingAssets(ScanDatabase& database, MediaScan& scan)
{
    if (database.MissingTables({"ZASSET", "ZGENERICASSET"}).size() != 2) return;
    for (const std::uint32_t type : {DataTypePhoto, DataTypeVideo}) {
        if (scan.mask & type) scan.context.sink.TablesMissing(type, "ZASSET");
    }
}

ScanStatus ReadAssets(ScanDatabase& database, AssetIndex& assets)
{
    std::string table = "ZASSET";
    auto columns = database.Columns(table);
    if (!HasColumns(columns, {"ZDIRECTORY", "ZFILENAME"})) {
        table = "ZGENERICASSET";
        columns = database.Columns(table);
        if (!HasColumns(columns, {"ZDIRECTORY", "ZFILENAME"})) {
            return ScanStatus::Failure(ScanStatus::UnknownSchema, "no asset table with ZDIRECTORY and ZFILENAME");
        }
    }
    std::string join;
    const std::string original = OriginalNameColumn(database, columns, join);
    Statement rows(database, "SELECT a.ZDIRECTORY, a.ZFILENAME, " + CoalesceColumns(columns, "a", {"ZDATECREATED"}) +
                                 ", " + original + " FROM " + table + " a" + join);
    while (rows.Step()) {
        AssetFacts facts{AppleSecondsToUnix(rows.Real(2)), std::string(rows.Text(3))};
        assets.insert_or_assign(std::string(rows.Text(0)) + "/" + std::string(rows.Text(1)), std::move(facts));
    }
    if (!rows.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, table + ": " + rows.Error());
    return ScanStatus::Success();
}

// iCloud assets name their folder with or without the "PhotoData/" prefix.
const AssetFacts* FindAsset(const AssetIndex& assets, std::string_view path)
{
    auto found = assets.find(std::string(path));
    if (found == assets.end() && path.starts_with(kPhotoData)) {
        found = assets.find(std::string(path.substr(kPhotoData.size())));
    }
    return found == assets.end() ? nullptr : &found->second;
}

// [SECTION] Delivery

struct Original {
    std::string sourcePath;
    std::string name;
    std::string devicePath;
    std::int64_t time = 0;
    MediaKind kind = MediaKindPicture;
};

ScanStatus Deliver(MediaScan& scan, std::uint32_t type, std::vector<Original>& originals)
{
    if (!(scan.mask & type)) return ScanStatus::Success();
    std::sort(originals.begin(), originals.end(), [](const Original& a, const Original& b) {
        return a.time != b.time ? a.time < b.time : a.devicePath < b.devicePath;
    });
    return DeliverMedia(
        scan.context, scan.backup, type, scan.filterRepeat, originals, [](const Original& o) { return DayTitle(o.time); },
        [](const Original& o) { return MediaItem{o.sourcePath, o.name, o.kind}; });
}

}  // namespace

ScanStatus ScanCameraRoll(MediaScan& scan)
{
    const FileList* files = scan.backup.Files().GetFileList(backup_category::kMedia);
    if (!files) return ScanStatus::Failure(ScanStatus::NotInBackup, "no media files");

    AssetIndex assets;
    std::unique_ptr<ScanDatabase> photos;
    ScanStatus status = scan.backup.Open(backup_category::kMedia, kPhotosDatabase, photos);
    if (status.ok()) {
        ReportMissingAssets(*photos, scan);
        status = ReadAssets(*photos, assets);
    }
    if (!status.ok() && status.code != ScanStatus::NotInBackup) {
        WriteLogLineA("[Scan] Photos.sqlite: %s; the manifest's dates serve", status.message.c_str());
    }
    // Without it the originals lose their names and dates: the folder lacks a file of each type.
    if (status.code == ScanStatus::MissingFromFolder) {
        FileMissingFor(scan.context.sink, DataTypePhoto | DataTypeVideo, scan.mask);
    }
    photos.reset();

    std::vector<Original> pictures, videos;
    for (const BackupFileRecord* record : *files) {
        if (scan.context.sink.StopRequested()) return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
        const std::string_view devicePath = record->devicePath.View();
        if (!devicePath.starts_with(kMediaFolder)) continue;
        const std::string_view path = devicePath.substr(kMediaFolder.size());
        if (!IsOriginal(path)) continue;
        const auto kind = scan.extensions.KindOf(path);
        if (kind != MediaKindPicture && kind != MediaKindVideo) continue;
        Original original{scan.backup.FileNameOf(*record), std::string(BaseName(path)), std::string(devicePath),
                          record->birth ? record->birth : record->lastModified, *kind};
        if (original.sourcePath.empty()) continue;
        if (const AssetFacts* asset = FindAsset(assets, path)) {
            if (asset->time > 0) original.time = asset->time;
            if (!asset->originalName.empty()) original.name = asset->originalName;
        }
        (*kind == MediaKindPicture ? pictures : videos).push_back(std::move(original));
    }

    status = Deliver(scan, DataTypePhoto, pictures);
    return status.ok() ? Deliver(scan, DataTypeVideo, videos) : status;
}
