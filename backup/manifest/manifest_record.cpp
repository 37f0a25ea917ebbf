#include "backup/manifest/manifest_record.h"

#include <utility>

namespace {

// The first 8 bytes of a file id as a big-endian number (zeros past a shorter id).
uint64_t IdOrder(std::string_view fileId)
{
    uint64_t order = 0;
    for (std::size_t i = 0; i < sizeof order; ++i) {
        order = (order << 8) | (i < fileId.size() ? static_cast<unsigned char>(fileId[i]) : 0u);
    }
    return order;
}

}  // namespace

ManifestRecord MakeManifestRecord(std::unique_ptr<BackupFileRecord> record)
{
    ManifestRecord made;
    made.idOrder = IdOrder(record->fileId.View());
    made.category = ClassifyDevicePath(record->devicePath.View());
    made.pathHash = DevicePathHash(record->devicePath.View());
    made.record = std::move(record);
    return made;
}
