/*
 * Files media record chains by data type under one mutex, so the scan library's thread can add
 * chains while the UI thread counts or clears them.
 */
#include "scan/media_result_store.h"

#include "scan/data_type.h"

void CMediaResultStore::AddRecords(std::uint32_t type, MediaRecord* firstRecord)
{
    // Only a type with exactly one bit set, and that bit one of the media types, is kept; for
    // example type 6 gives 6 & 5 = 4, so nothing is filed.
    const bool kept = (type & (AllDataTypes & ~RecordDataTypes)) != 0 && (type & (type - 1)) == 0;
    const std::lock_guard<std::mutex> lock(mutex_);
    // A type that is not kept still has its whole chain walked, with nothing stored.
    for (MediaRecord* record = firstRecord; record; record = record->next) {
        if (kept) records_[type].push_back(record);
    }
}

std::size_t CMediaResultStore::Count(std::uint32_t type) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = records_.find(type);
    return found == records_.end() ? 0 : found->second.size();
}

void CMediaResultStore::Clear()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
}
