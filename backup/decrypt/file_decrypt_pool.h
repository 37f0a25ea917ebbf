// Payload files decrypted in parallel: the manifest pass hands each file over as a job and
// a few workers stream them from the backup into the copy.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backup/decrypt/secret_bytes.h"
#include "platform/files/unique_fd.h"

struct FileDecryptJob {
    std::string fileId;  // for the log
    UniqueFd source;     // the encrypted file, opened beneath the backup folder
    std::string destination;
    SecretBytes key;
    std::uint64_t plainSize = 0;
};

struct FileDecryptTotals {
    std::uint64_t decrypted = 0;
    std::uint64_t failed = 0;
    std::uint64_t bytes = 0;
};

class FileDecryptPool {
public:
    // Starts min(hardware threads, kMaxDecryptWorkers) workers, at least one.
    FileDecryptPool();
    ~FileDecryptPool();
    FileDecryptPool(const FileDecryptPool&) = delete;
    FileDecryptPool& operator=(const FileDecryptPool&) = delete;

    // Queues a job, waiting while kDecryptQueueDepth jobs are waiting already.
    void Submit(FileDecryptJob job);
    // Waits for every queued job and ends the workers; the totals of all jobs.
    FileDecryptTotals Finish();

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable jobReady_;
    std::condition_variable roomReady_;
    std::deque<FileDecryptJob> queue_;
    bool closing_ = false;
    FileDecryptTotals totals_;
    std::vector<std::thread> workers_;
};
