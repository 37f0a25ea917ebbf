// Test support for the media scanners: a fake backup, the scan's surroundings and the
// extension lists the program hands over, and the delivered records as plain values.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "scan/scanmanager/core/fake_backup_test_support.h"
#include "scan/scanmanager/core/scan_backup.h"
#include "scan/scanmanager/media/media_scan.h"

// What a media record says, for comparing.
struct MediaFacts {
    std::uint32_t kind;
    std::string group;
    std::string fileName;
    std::uint32_t groupCount;
    std::string sourcePath;
    bool operator==(const MediaFacts&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const MediaFacts& facts)
{
    return out << "{" << facts.kind << ", \"" << facts.group << "\", \"" << facts.fileName << "\", "
               << facts.groupCount << ", " << facts.sourcePath << "}";
}

struct MediaHarness {
    MediaHarness()
    {
        // day titles are local days: the tests read them in UTC
        setenv("TZ", "UTC", 1);
        tzset();
    }

    MediaScan Scan(std::uint32_t mask, bool filterRepeat = false)
    {
        return MediaScan{scanBackup, bench.context, extensions, filterRepeat, mask};
    }

    // Every delivered record of the type, in order; sourcePath given only when asked.
    std::vector<MediaFacts> Facts(std::uint32_t type, bool withSource = false) const
    {
        std::vector<MediaFacts> facts;
        for (const MediaRecord* record : bench.sink.Records<MediaRecord>(type)) {
            facts.push_back({record->kind, std::string(record->groupTitle.View()), std::string(record->fileName.View()),
                             record->groupItemCount,
                             withSource ? std::string(record->sourcePath.View()) : std::string()});
        }
        return facts;
    }

    FakeBackup backup;
    ScanBench bench;
    ExtensionLists extensions{"*.jpg;*.JPEG;*.heic;*.png;", "*.mov;*.mp4;", "*.m4a;*.aud;*.mp3;", "*.pdf;*.txt;"};
    ScanBackup scanBackup{backup, backup.Folder(), 15};
};

// Unix time of a day at noon UTC, 2023-03-<day>.
inline std::uint32_t March2023(int day) { return 1677672000u + static_cast<std::uint32_t>(day - 1) * 86400u; }
