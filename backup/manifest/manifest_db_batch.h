// Rows of Manifest.db gathered in batches and turned into backup file records on several
// threads: decoding the keyed-archive blobs is most of a parse's work.
#pragma once

#include <cstddef>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "backup/files/backup_records.h"
#include "backup/manifest/manifest_db.h"
#include "backup/manifest/manifest_file_blob.h"
#include "backup/manifest/manifest_record.h"

// Rows per batch: enough to keep every thread busy, small enough to keep memory flat.
constexpr std::size_t kManifestBatchRows = 8192;
// Threads that decode one batch at most.
constexpr unsigned kMaxManifestDecodeThreads = 8;

// Copies of rows, kept in one buffer until the batch is decoded.
class ManifestRowBatch {
public:
    void Add(const ManifestDbRow& row);
    std::size_t Size() const { return rows_.size(); }
    ManifestDbRow Row(std::size_t index) const;
    void Clear();

private:
    struct Span {
        std::size_t offset;
        std::size_t idLength;
        std::size_t domainLength;
        std::size_t pathLength;
        std::size_t blobLength;
    };
    std::string bytes_;
    std::vector<Span> rows_;
};

// Threads that turn batches into records while the caller reads the next batch. They live
// for one parse so that their memory stays warm from batch to batch.
class ManifestDecodePool {
public:
    ManifestDecodePool(unsigned threads, const ManifestFileBlobReader& blobReader);
    ~ManifestDecodePool();
    ManifestDecodePool(const ManifestDecodePool&) = delete;
    ManifestDecodePool& operator=(const ManifestDecodePool&) = delete;

    // Waits for the batch handed over before and appends its records to kept, then takes
    // the new batch over (batch is left empty) and starts on it. A record is made, in row
    // order, for every row that names a file: a valid file id, a domain with a place on the
    // device, a relative path and a size above 0. Throws std::bad_alloc when a record could
    // not be had.
    void Submit(ManifestRowBatch& batch, std::vector<ManifestRecord>& kept);
    // Waits for the last batch and appends its records.
    void Finish(std::vector<ManifestRecord>& kept);

private:
    // What the first pass over a row found: a size of 0 makes no record.
    struct RowFacts {
        ManifestFileFacts facts;
        std::string devicePath;
    };

    void Work(std::size_t slice);
    void BuildSlice(std::size_t slice, std::size_t slices);

    const ManifestFileBlobReader& blobReader_;
    std::mutex mutex_;
    std::condition_variable started_;
    std::condition_variable finished_;
    uint64_t generation_ = 0;  // one more for every batch handed out
    std::size_t busy_ = 0;     // worker threads still on the current batch
    bool stopping_ = false;
    ManifestRowBatch current_;
    std::vector<RowFacts> rowFacts_;  // per row of current_
    std::vector<ManifestRecord> built_;
    std::atomic<bool> outOfMemory_{false};
    std::vector<std::thread> workers_;  // last: they start once everything above exists
};
