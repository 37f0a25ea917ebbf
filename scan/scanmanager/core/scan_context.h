// What a scanner works with: the arena its records come from, the sink that takes its
// chains and progress, and the contact names that fill in missing names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scan/scanmanager/core/contact_names.h"
#include "scan/scanmanager/core/record_arena.h"
#include "scan/scanmanager/core/recovery_observer.h"
#include "scan/scanmanager/core/scan_limits.h"

class ScanSink {
public:
    virtual bool StopRequested() const = 0;
    // One chain of records of one data type, complete and never written again.
    virtual void DeliverChain(std::uint32_t type, void* firstRecord) = 0;
    // Rows read of the data type's source so far, of total; accountIndex names the WeChat
    // account the report is about (-1 for none).
    virtual void ReportProgress(std::uint32_t type, int current, int total, int accountIndex) = 0;
    // A file of the data type that the manifest lists but the backup folder lacks.
    virtual void FileMissing(std::uint32_t type) = 0;
    // A database of the data type lacks tables that its records are read together with
    // (", "-separated names): the records were read without them. Said once per database.
    virtual void TablesMissing(std::uint32_t type, std::string_view tables) = 0;

protected:
    ~ScanSink() = default;
};

// A file of the types that the backup folder lacks: counted once for each of them that
// the scan asked for (mask).
inline void FileMissingFor(ScanSink& sink, std::uint32_t types, std::uint32_t mask)
{
    for (std::uint32_t bit = 1; bit != 0 && bit <= types; bit <<= 1) {
        if (types & mask & bit) sink.FileMissing(bit);
    }
}

struct ScanContext {
    RecordArena& arena;
    ScanSink& sink;
    const ContactNames& contacts;
    RecoveryObserver* recoveryObserver = nullptr;
};

// Links records into chains of at most kRecordsPerChain and hands each full chain over.
template <class Record>
class ChainBuilder {
public:
    ChainBuilder(ScanSink& sink, std::uint32_t type) : sink_(sink), type_(type) {}
    ChainBuilder(const ChainBuilder&) = delete;
    ChainBuilder& operator=(const ChainBuilder&) = delete;
    // What was read is handed over, unless the scan was stopped.
    ~ChainBuilder()
    {
        if (!sink_.StopRequested()) Flush();
    }

    void Append(Record* record)
    {
        (last_ ? last_->next : first_) = record;
        last_ = record;
        ++total_;
        if (++pending_ >= scan_limits::kRecordsPerChain) Flush();
    }

    void Flush()
    {
        if (first_) sink_.DeliverChain(type_, first_);
        first_ = last_ = nullptr;
        pending_ = 0;
    }

    std::size_t Total() const { return total_; }

private:
    ScanSink& sink_;
    const std::uint32_t type_;
    Record* first_ = nullptr;
    Record* last_ = nullptr;
    std::size_t pending_ = 0;
    std::size_t total_ = 0;
};

inline constexpr int kNoAccount = -1;

// Reports progress at most every kRecordsPerChain rows (and at the start and the end).
class ProgressMeter {
public:
    ProgressMeter(ScanSink& sink, std::uint32_t type, int total, int accountIndex = kNoAccount)
        : sink_(sink), type_(type), total_(total), accountIndex_(accountIndex)
    {
        sink_.ReportProgress(type_, 0, total_, accountIndex_);
    }
    void Row()
    {
        if (++done_ % static_cast<int>(scan_limits::kRecordsPerChain) == 0 && done_ <= total_) {
            sink_.ReportProgress(type_, done_, total_, accountIndex_);
        }
    }
    void Done() { sink_.ReportProgress(type_, total_, total_, accountIndex_); }

private:
    ScanSink& sink_;
    const std::uint32_t type_;
    const int total_;
    const int accountIndex_;
    int done_ = 0;
};
