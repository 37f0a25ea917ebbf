/*
 * Runs payload-file decryption on a fixed set of worker threads fed from a bounded queue guarded
 * by one mutex. Submit blocks while the queue is full; each worker pops the front job, signals
 * roomReady_, decrypts outside the lock and then adds its result to totals_ under the lock. Finish
 * sets closing_, wakes all workers and joins them. Workers return only once the queue is empty, so
 * every job submitted before Finish is processed before the totals are returned.
 */
#include "backup/decrypt/file_decrypt_pool.h"

#include <algorithm>

#include "backup/decrypt/backup_decryptor.h"
#include "backup/decrypt/decrypt_limits.h"
#include "foundation/diagnostics/log.h"

FileDecryptPool::FileDecryptPool()
{
    // hardware_concurrency returns 0 when the count is unknown, and the clamp turns that into one
    // worker.
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDecryptWorkers);
    workers_.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        workers_.emplace_back(&FileDecryptPool::Work, this);
}

FileDecryptPool::~FileDecryptPool()
{
    Finish();
}

void FileDecryptPool::Submit(FileDecryptJob job)
{
    std::unique_lock lock(mutex_);
    // Back-pressure: the caller sleeps here until a worker pops a job and calls
    // roomReady_.notify_one.
    roomReady_.wait(lock, [this] { return queue_.size() < kDecryptQueueDepth; });
    queue_.push_back(std::move(job));
    jobReady_.notify_one();
}

FileDecryptTotals FileDecryptPool::Finish()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    // Every worker must wake to see closing_, so this is notify_all rather than notify_one.
    jobReady_.notify_all();
    for (auto& worker : workers_)
        worker.join();
    // With the vector emptied, the destructor's later Finish has no threads left to join.
    workers_.clear();
    std::lock_guard lock(mutex_);
    return totals_;
}

void FileDecryptPool::Work()
{
    for (;;) {
        FileDecryptJob job;
        {
            std::unique_lock lock(mutex_);
            jobReady_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            // Reached only with closing_ set and nothing queued, so queued jobs still drain after
            // Finish begins.
            if (queue_.empty())
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        roomReady_.notify_one();

        std::uint64_t bytes = 0;
        // Runs without the mutex, so workers decrypt in parallel and only touch shared state to
        // pop a job and to count its result.
        const bool ok = CBackupDecryptor::AesCbcDecryptFile(
            job.source.get(), job.destination, job.key.data(), job.key.size(),
            PlainLength{PlainLength::Rule::kRecordSize, job.plainSize}, &bytes);
        if (!ok)
            WriteLogLineA("Decrypt: file %s could not be decrypted", job.fileId.c_str());

        std::lock_guard lock(mutex_);
        if (ok) {
            ++totals_.decrypted;
            totals_.bytes += bytes;
        } else {
            ++totals_.failed;
        }
    }
}
