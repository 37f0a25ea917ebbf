// Hands the media records of one data type over: group by group in the order the scanner
// gives them (so a group's items stay consecutive), each record's texts in the arena,
// files missing from the backup left out (and told to the sink), repeats dropped when "FilterRepeat" is on and
// export names unique within the type and kind.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/scanmanager/core/scan_context.h"
#include "scan/scanmanager/core/scan_status.h"
#include "scan/scanmanager/media/media_names.h"
#include "scan/scanmanager/media/repeat_filter.h"

class ScanBackup;

// One file found for a media type.
struct MediaItem {
    std::string sourcePath;  // backup file name
    std::string name;        // the name it goes by: its base name, or the original name
    MediaKind kind = MediaKindOther;
};

class MediaDelivery {
public:
    MediaDelivery(ScanContext& context, const ScanBackup& backup, std::uint32_t type, bool filterRepeat);

    // Appends the items of one group under its title; returns how many were kept.
    std::size_t AddGroup(std::string_view title, const std::vector<MediaItem>& items);

private:
    ScanContext& context_;
    const ScanBackup& backup_;
    const std::uint32_t type_;
    ChainBuilder<MediaRecord> chain_;
    RepeatFilter repeats_;
    std::array<UniqueNames, 4> names_;  // per MediaKind
};

// Media progress goes out as data type 0, the program's "Media".
inline constexpr std::uint32_t kMediaProgressType = 0;

// The scanners' common last step: splits the items (already in display order) into runs of
// equal titles and delivers each run as one group, with progress; Stopped when the scan was
// stopped on the way.
template <class Item, class TitleOf, class MediaOf>
ScanStatus DeliverMedia(ScanContext& context, const ScanBackup& backup, std::uint32_t type, bool filterRepeat,
                        const std::vector<Item>& items, TitleOf titleOf, MediaOf mediaOf)
{
    ProgressMeter progress(context.sink, kMediaProgressType, static_cast<int>(items.size()));
    {
        MediaDelivery delivery(context, backup, type, filterRepeat);
        std::vector<MediaItem> group;
        std::string title;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (context.sink.StopRequested()) break;
            std::string itemTitle = titleOf(items[i]);
            if (i > 0 && itemTitle != title) {
                delivery.AddGroup(title, group);
                group.clear();
            }
            title = std::move(itemTitle);
            group.push_back(mediaOf(items[i]));
            progress.Row();
        }
        if (!group.empty() && !context.sink.StopRequested()) delivery.AddGroup(title, group);
    }
    if (context.sink.StopRequested()) return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
    progress.Done();
    return ScanStatus::Success();
}
