// One whole scan: the phone's data, the media, each WeChat account and each WhatsApp
// database in turn, each of them by ascending data type; the databases and files of each
// are found through the manifest reader, the databases copied, opened and read;
// the records go back to the program in chains through IScanProgress, and data type 0 ends
// every scan, also a stopped one. A database that is missing, damaged or of an unknown
// schema skips its source with a logged reason; one that is damaged, unreadable or refused
// is also reported to the program (kScanPhaseSkipped, once per type); the other types go on.
// Files the manifest lists but the folder lacks are counted per type and the counts
// reported after the last type (kScanPhaseMissing).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "backup/files/file_parser.h"
#include "scan/scan_library.h"
#include "scan/scanmanager/core/record_arena.h"
#include "scan/scanmanager/core/recovery_observer.h"
#include "scan/scanmanager/media/media_kinds.h"

struct ScanRequest {
    std::uint32_t typeMask = 0;
    std::string backupFolder;  // ends with "/"
    int iosMajorVersion = 0;
    IScanProgress* progress = nullptr;
    IFileParser* files = nullptr;
    ExtensionLists extensions;
    bool filterRepeat = false;  // "FilterRepeat": each media file once per type by content
    RecoveryObserver* recoveryObserver = nullptr;  // told about each pass over deleted rows (benches)
};

void RunScan(const ScanRequest& request, RecordArena& arena, const std::atomic<bool>& stopRequested);
