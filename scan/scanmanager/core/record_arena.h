// Memory of the records of one scan: records and their texts are carved from large blocks
// and all freed together when the next scan starts, so the program can keep pointers to
// them for as long as it shows the results.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

#include "scan/result_records.h"

class RecordArena {
public:
    RecordArena() = default;
    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;

    // A zero-filled record (every "not read" byte, flag, pointer and time starts at 0).
    template <class Record>
    Record* New()
    {
        static_assert(std::is_trivially_default_constructible_v<Record> &&
                      std::is_trivially_destructible_v<Record>);
        return ::new (Allocate(sizeof(Record), alignof(Record))) Record{};
    }

    // A zero-terminated copy of the text, cut between UTF-8 characters at the text limit and
    // with malformed UTF-8 replaced; null for an empty text (which reads as empty).
    const char* Text(std::string_view text);

    // A media record: zero bytes and empty string blocks. Its destructor never runs: the
    // blocks' longer texts point into the arena, which frees them with everything else.
    MediaRecord* NewMediaRecord();
    // Fills a string block the way Text copies: up to 15 bytes inside the block, a longer
    // text in the arena.
    void SetBlock(RecordString& block, std::string_view text);
    // Makes the block hold what another block of the arena holds, sharing its text.
    static void ShareBlock(RecordString& block, const RecordString& from);

private:
    void* Allocate(std::size_t size, std::size_t alignment);

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte* cursor_ = nullptr;
    std::size_t left_ = 0;
};
