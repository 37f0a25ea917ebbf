/*
 * Turns each group of media items into arena records appended to one chain of the type. Items
 * without a readable size, and repeats, are dropped.
 */
#include "scan/scanmanager/media/media_delivery.h"

#include "scan/scanmanager/core/scan_backup.h"

MediaDelivery::MediaDelivery(ScanContext& context, const ScanBackup& backup, std::uint32_t type, bool filterRepeat)
    : context_(context), backup_(backup), type_(type), chain_(context.sink, type), repeats_(backup, filterRepeat)
{
}

std::size_t MediaDelivery::AddGroup(std::string_view title, const std::vector<MediaItem>& items)
{
    std::vector<MediaRecord*> kept;
    kept.reserve(items.size());
    for (const MediaItem& item : items) {
        FileError error = FileError::kOk;
        const auto size = backup_.FileSize(item.sourcePath, &error);
        // The sink hears of each missing file, once per item, and the item is then dropped because
        // it has no size.
        if (error == FileError::kMissing) context_.sink.FileMissing(type_);
        if (!size || repeats_.IsRepeat(item.sourcePath, *size)) continue;
        // Kinds past MediaKindOther are recorded as MediaKindOther.
        const MediaKind kind = item.kind <= MediaKindOther ? item.kind : MediaKindOther;
        MediaRecord* record = context_.arena.NewMediaRecord();
        record->kind = kind;
        context_.arena.SetBlock(record->sourcePath, item.sourcePath);
        context_.arena.SetBlock(record->fileName, names_[kind].Claim(MediaFileName(item.name, kind)));
        kept.push_back(record);
    }
    // Title and count are set in a second pass, since the count is known only after filtering. For
    // example, 5 items with 2 missing give 3 records, each with count 3.
    for (MediaRecord* record : kept) {
        context_.arena.SetBlock(record->groupTitle, title);
        record->groupItemCount = static_cast<std::uint32_t>(kept.size());
        chain_.Append(record);
    }
    return kept.size();
}
