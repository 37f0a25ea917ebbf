// One whole scan: for each data type of the mask, in ascending bit order, its databases
// are found through the manifest reader, copied, opened and read; the records go back to
// the program in chains through IScanProgress, and data type 0 ends every scan, also a
// stopped one. A database that is missing, damaged or of an unknown schema skips its
// source with a logged reason; one that is damaged, unreadable or refused is also reported
// to the program (kScanPhaseSkipped, once per type); the other types go on.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "backup/files/file_parser.h"
#include "scan/scan_library.h"
#include "scan/scanmanager/record_arena.h"

struct ScanRequest {
    std::uint32_t typeMask = 0;
    std::string backupFolder;  // ends with "/"
    IScanProgress* progress = nullptr;
    IFileParser* files = nullptr;
};

void RunScan(const ScanRequest& request, RecordArena& arena, const std::atomic<bool>& stopRequested);
