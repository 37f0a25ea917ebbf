/*
 * Hands out slices of 256 KiB blocks by moving a cursor forward, and frees nothing until the arena
 * itself goes. Text cuts and repairs a text before copying it in. SetBlock builds string blocks on
 * top of Text, so a block's longer text lives in the same blocks as the records that point to it.
 */
#include "scan/scanmanager/core/record_arena.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/text/utf.h"
#include "scan/scanmanager/core/scan_limits.h"

namespace {
constexpr std::size_t kBlockBytes = 256 * 1024;
}

void* RecordArena::Allocate(std::size_t size, std::size_t alignment)
{
    // Bytes that lift the cursor to the next multiple of alignment: a cursor address ending in
    // 0x13 with alignment 8 gives (8 - 3) % 8 = 5. An aligned cursor, or the null one before the
    // first block, gives 0.
    const std::size_t padding = (alignment - reinterpret_cast<std::uintptr_t>(cursor_) % alignment) % alignment;
    if (!cursor_ || padding + size > left_) {
        // Large texts get a block of their own; blocks from new[] suit every record alignment.
        const std::size_t blockBytes = size > kBlockBytes / 4 ? size : kBlockBytes;
        // not zeroed: records are zeroed as they are made, texts copied whole
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(blockBytes));
        // A block of exactly the request is returned whole and the cursor stays where it was, so
        // the previous block's remaining space still serves small requests.
        if (blockBytes == size) return blocks_.back().get();
        cursor_ = blocks_.back().get();
        left_ = blockBytes;
        // The retry ends here: a fresh block needs no padding and the request is at most a quarter
        // of it.
        return Allocate(size, alignment);
    }
    std::byte* start = cursor_ + padding;
    cursor_ = start + size;
    left_ -= padding + size;
    return start;
}

const char* RecordArena::Text(std::string_view text)
{
    // Cutting comes first, so the repair only ever sees at most kMaxTextBytes.
    text = TruncateUtf8(text, scan_limits::kMaxTextBytes);
    if (text.empty()) return nullptr;
    std::string repaired;
    if (!IsValidUtf8(text)) {
        repaired = WideToUtf8(Utf8ToWide(text));
        text = repaired;
    }
    auto* copy = static_cast<char*>(Allocate(text.size() + 1, 1));
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

MediaRecord* RecordArena::NewMediaRecord()
{
    return ::new (Allocate(sizeof(MediaRecord), alignof(MediaRecord))) MediaRecord{};
}

void RecordArena::SetBlock(RecordString& block, std::string_view text)
{
    const char* copy = Text(text);
    const std::size_t length = copy ? std::strlen(copy) : 0;
    // An empty text comes back from Text as null, giving length 0 and an empty inline string. A
    // capacity equal to kInlineCapacity marks the inline form that ShareBlock tests.
    if (length <= RecordString::kInlineCapacity) {
        if (length) std::memcpy(block.inlineText, copy, length);
        block.inlineText[length] = '\0';
        block.capacity = RecordString::kInlineCapacity;
    } else {
        // The arena copy is zero-terminated and lives as long as the arena, so the block only
        // points to it.
        block.heapText = const_cast<char*>(copy);
        block.capacity = static_cast<std::uint32_t>(length);
    }
    block.length = static_cast<std::uint32_t>(length);
}

void RecordArena::ShareBlock(RecordString& block, const RecordString& from)
{
    // Capacity tells the two forms apart: above kInlineCapacity the text pointer is shared,
    // otherwise the whole inline buffer is copied, terminator included.
    if (from.capacity > RecordString::kInlineCapacity) {
        block.heapText = from.heapText;
    } else {
        std::memcpy(block.inlineText, from.inlineText, sizeof block.inlineText);
    }
    block.length = from.length;
    block.capacity = from.capacity;
}
