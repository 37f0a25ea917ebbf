// The media store as far as the scan bridge needs it: the media records of a scan, filed
// per data type on the scan library's thread. The full store (kinds, selection, recovery,
// thumbnails) builds on this class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "scan/result_records.h"

class CMediaResultStore {
public:
    // Appends every record of the chain to the array of its type; a type that is no media
    // type is walked and nothing is kept.
    void AddRecords(std::uint32_t type, MediaRecord* firstRecord);
    // Records kept of the type.
    std::size_t Count(std::uint32_t type) const;
    void Clear();

private:
    mutable std::mutex mutex_;  // AddRecords runs on the scan thread, readers on the UI thread
    std::map<std::uint32_t, std::vector<MediaRecord*>> records_;
};
