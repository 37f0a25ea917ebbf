// A backup file record on its way into the manifest reader's lists, with what the parse
// thread needs to order and file it. Worked out where the record is made (on a decoding
// thread for Manifest.db), so that the parse thread does not read the record's texts again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "backup/files/backup_file_category.h"
#include "backup/files/backup_records.h"

struct ManifestRecord {
    std::unique_ptr<BackupFileRecord> record;
    uint64_t idOrder = 0;          // the file id's first 8 bytes, big-endian: orders as the ids do
    BackupFileCategory category;   // ClassifyDevicePath of the device path
    std::size_t pathHash = 0;      // DevicePathHash of the device path
};

// The record with its order key, category and device-path hash.
ManifestRecord MakeManifestRecord(std::unique_ptr<BackupFileRecord> record);

// The hash the device-path look-ups use.
inline std::size_t DevicePathHash(std::string_view devicePath)
{
    return std::hash<std::string_view>{}(devicePath);
}

// True when a belongs before b in the lists: by file id, byte by byte.
inline bool FileIdBefore(const ManifestRecord& a, const ManifestRecord& b)
{
    if (a.idOrder != b.idOrder) return a.idOrder < b.idOrder;
    return a.record->fileId.View() < b.record->fileId.View();
}
