/*
 * Copies Manifest.db rows into ManifestRowBatch, which keeps each row's id, domain, path and blob
 * back to back in one string so they outlive the SQLite step that gave them. ManifestDecodePool
 * decodes one batch while the caller reads the next. Submit first calls Finish on the previous
 * batch, swaps the new one in, sizes the per-row vectors and bumps generation_. Each worker wakes
 * on the new generation, builds its contiguous slice and decrements busy_. Finish waits for busy_
 * to reach 0, then moves the made records out in row order, or throws std::bad_alloc if any slice
 * ran out of memory.
 */
#include "backup/manifest/manifest_db_batch.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>

#include "backup/files/backup_file_names.h"

namespace {

// The record of a row whose facts were read.
std::unique_ptr<BackupFileRecord> BuildRecord(const ManifestDbRow& row, const ManifestFileFacts& facts,
                                              std::string_view devicePath)
{
    auto record = std::make_unique<BackupFileRecord>();
    record->domain.Assign(row.domain);
    record->relativePath.Assign(row.relativePath);
    record->devicePath.Assign(devicePath);
    record->fileId.Assign(row.fileId);
    record->size = facts.size;
    record->lastModified = facts.lastModified;
    record->lastStatusChange = facts.lastStatusChange;
    record->birth = facts.birth;
    return record;
}

}  // namespace

void ManifestRowBatch::Add(const ManifestDbRow& row)
{
    // The offset is taken before appending. Example: the first row, with a 40-byte id,
    // "HomeDomain" and a 9-byte path, sits at offset 0, and the next row starts at 59 plus its
    // blob length.
    rows_.push_back({bytes_.size(), row.fileId.size(), row.domain.size(), row.relativePath.size(),
                     row.fileBlobSize});
    bytes_ += row.fileId;
    bytes_ += row.domain;
    bytes_ += row.relativePath;
    if (row.fileBlobSize > 0) bytes_.append(static_cast<const char*>(row.fileBlob), row.fileBlobSize);
}

ManifestDbRow ManifestRowBatch::Row(std::size_t index) const
{
    const Span& span = rows_[index];
    const std::string_view all(bytes_);
    ManifestDbRow row;
    std::size_t at = span.offset;
    row.fileId = all.substr(at, span.idLength);
    at += span.idLength;
    row.domain = all.substr(at, span.domainLength);
    at += span.domainLength;
    row.relativePath = all.substr(at, span.pathLength);
    at += span.pathLength;
    // The blob pointer is into bytes_ and holds only until the next Add or Clear.
    row.fileBlob = span.blobLength > 0 ? bytes_.data() + at : nullptr;
    row.fileBlobSize = span.blobLength;
    return row;
}

void ManifestRowBatch::Clear()
{
    bytes_.clear();
    rows_.clear();
}

ManifestDecodePool::ManifestDecodePool(unsigned threads, const ManifestFileBlobReader& blobReader)
    : blobReader_(blobReader)
{
    // With 0 threads no worker starts and Submit does the work itself.
    for (std::size_t slice = 0; slice < threads; ++slice) {
        try {
            workers_.emplace_back(&ManifestDecodePool::Work, this, slice);
        } catch (const std::system_error&) {
            break;  // fewer threads than asked for; the slices adapt
        }
    }
}

ManifestDecodePool::~ManifestDecodePool()
{
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock so a worker between its predicate check and its wait cannot miss it.
        stopping_ = true;
    }
    started_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void ManifestDecodePool::Work(std::size_t slice)
{
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Each worker remembers the last generation it built, so it runs once per batch and
            // not again on a spurious wake.
            started_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
        }
        // Runs unlocked: slices write disjoint indices of rowFacts_ and built_.
        BuildSlice(slice, workers_.size());
        {
            const std::lock_guard lock(mutex_);
            --busy_;
        }
        finished_.notify_one();
    }
}

void ManifestDecodePool::BuildSlice(std::size_t slice, std::size_t slices)
{
    const std::size_t count = current_.Size();
    // Ceiling division: 10 rows on 4 slices gives 3 per slice, [0,3) [3,6) [6,9) [9,10); with 2
    // rows, slices 2 and 3 start past end and do nothing.
    const std::size_t perSlice = (count + slices - 1) / slices;
    const std::size_t end = std::min(count, (slice + 1) * perSlice);
    // All blobs of the slice first, then its records: a blob's memory is given back before the
    // next one takes it, and records, which stay, are not carved out of it in between.
    try {
        // Once any slice ran out of memory, the others stop early too.
        for (std::size_t i = slice * perSlice; i < end && !outOfMemory_; ++i) {
            const ManifestDbRow row = current_.Row(i);
            RowFacts& found = rowFacts_[i];
            // rowFacts_ keeps entries from the previous batch across resize, so the facts are
            // reset here.
            found.facts = {};
            // Rows that name no file (no valid file id, no relative path, no domain with a place
            // on the device) are dropped before their blob costs anything.
            if (row.domain.empty() || row.relativePath.empty() || !IsBackupFileId(row.fileId)) continue;
            found.devicePath = BackupDomainToPath(row.domain, row.relativePath);
            if (!found.devicePath.empty()) blobReader_.Read(row.fileBlob, row.fileBlobSize, found.facts);
        }
        for (std::size_t i = slice * perSlice; i < end && !outOfMemory_; ++i) {
            const RowFacts& found = rowFacts_[i];
            // Skipped rows and blobs with no size left facts.size at 0 and get no record.
            if (found.facts.size == 0) continue;
            built_[i] = MakeManifestRecord(BuildRecord(current_.Row(i), found.facts, found.devicePath));
        }
    } catch (const std::bad_alloc&) {
        outOfMemory_ = true;
    }
}

void ManifestDecodePool::Finish(std::vector<ManifestRecord>& kept)
{
    {
        std::unique_lock lock(mutex_);
        // Returns at once when no batch is out, or when Submit built it on this thread.
        finished_.wait(lock, [&] { return busy_ == 0; });
    }
    // When memory ran out, none of the batch's records are appended.
    if (outOfMemory_) throw std::bad_alloc();
    for (ManifestRecord& made : built_) {
        if (made.record) kept.push_back(std::move(made));
    }
    built_.clear();
    current_.Clear();
}

void ManifestDecodePool::Submit(ManifestRowBatch& batch, std::vector<ManifestRecord>& kept)
{
    Finish(kept);
    // The caller gets back the batch Finish just cleared.
    std::swap(current_, batch);
    rowFacts_.resize(current_.Size());
    built_.resize(current_.Size());
    if (workers_.empty()) {
        BuildSlice(0, 1);  // no thread could be had: this one does the work
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        // busy_ is set under the same lock as the new generation, so no worker can decrement it
        // before it counts them.
        busy_ = workers_.size();
        ++generation_;
    }
    started_.notify_all();
}
