// Told about each pass that recovers deleted rows from a database, so that a bench can set
// its cost beside a plain read of the same files. Scans leave it unset.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class RecoveryObserver {
public:
    // files: the database copy and its -wal copy, which still exist during the call.
    virtual void DatabaseRead(const std::vector<std::string>& files, std::uint64_t bytesRead,
                              std::chrono::nanoseconds elapsed) = 0;

protected:
    ~RecoveryObserver() = default;
};
