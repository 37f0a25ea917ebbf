#include "platform/plist/cf_block.h"

#include <algorithm>
#include <cstring>

namespace {

// The first chunk's smallest room, so that small lists need no second chunk.
constexpr std::size_t kMinFirstRoom = 512;
// Later chunks are at least this big and double up to kMaxChunk.
constexpr std::size_t kMinChunk = 4096;
constexpr std::size_t kMaxChunk = 1u << 20;

bool KeyBefore(const CfDictionaryEntry& a, const CfDictionaryEntry& b)
{
    return a.key < b.key;
}

// A stable sort without a buffer for the few keys of a typical dictionary.
void InsertionSort(std::span<CfDictionaryEntry> entries)
{
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const CfDictionaryEntry moving = entries[i];
        std::size_t at = i;
        for (; at > 0 && KeyBefore(moving, entries[at - 1]); --at) entries[at] = entries[at - 1];
        entries[at] = moving;
    }
}

constexpr std::size_t kInsertionSortLimit = 16;

}  // namespace

CfBlock* CfBlock::Create(std::size_t sizeHint)
{
    const std::size_t room = std::clamp(sizeHint, kMinFirstRoom, kMaxChunk);
    char* memory = static_cast<char*>(::operator new(sizeof(CfBlock) + room));
    return new (memory) CfBlock(memory + sizeof(CfBlock), room);
}

CfBlock::CfBlock(char* free, std::size_t size)
    : free_(free), freeSize_(size), nextChunkSize_(std::max(kMinChunk, size * 2))
{
}

CfBlock::~CfBlock()
{
    for (CfObject* object = newest_; object;) {
        CfObject* older = object->nextInBlock_;
        object->~CfObject();
        object = older;
    }
    for (Chunk* chunk = chunks_; chunk;) {
        Chunk* next = chunk->next;
        ::operator delete(chunk);
        chunk = next;
    }
}

void CfBlock::Release()
{
    if (references_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    this->~CfBlock();
    ::operator delete(static_cast<void*>(this));
}

void* CfBlock::Allocate(std::size_t size, std::size_t alignment)
{
    void* place = free_;
    std::size_t room = freeSize_;
    if (!std::align(alignment, size, place, room)) {
        if (size > kMaxBytes) throw std::bad_alloc();
        const std::size_t chunkRoom = std::max(nextChunkSize_, size + alignment);
        auto* chunk = static_cast<Chunk*>(::operator new(sizeof(Chunk) + chunkRoom));
        chunk->next = chunks_;
        chunks_ = chunk;
        nextChunkSize_ = std::min(nextChunkSize_ * 2, kMaxChunk);
        place = reinterpret_cast<char*>(chunk) + sizeof(Chunk);
        room = chunkRoom;
        std::align(alignment, size, place, room);  // always fits: size + alignment were added
    }
    free_ = static_cast<char*>(place) + size;
    freeSize_ = room - size;
    return place;
}

std::string_view CfBlock::CopyText(std::string_view text)
{
    const std::span<char> copy = Table<char>(text.size() + 1);
    if (!text.empty()) std::memcpy(copy.data(), text.data(), text.size());
    copy[text.size()] = '\0';
    return {copy.data(), text.size()};
}

CfString* CfBlock::MakeString(std::string_view utf8)
{
    return Make<CfString>(CopyText(utf8));
}

CfDictionary* CfBlock::MakeDictionary(std::span<CfDictionaryEntry> entries)
{
    if (entries.size() <= kInsertionSortLimit) {
        InsertionSort(entries);
    } else {
        std::stable_sort(entries.begin(), entries.end(), KeyBefore);
    }
    // Of a run of equal keys the last one, as a later assignment would win.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i + 1].key == entries[i].key) continue;
        entries[kept++] = entries[i];
    }
    return Make<CfDictionary>(entries.first(kept));
}

CfRef CfHandOverRoot(CfBlockHold block, CfObject* root)
{
    if (!root) return {};
    if (!block->Owns(root)) return CfRef(root);  // immortal: the block goes with the holder
    block.release();
    return CfRef(root);
}
