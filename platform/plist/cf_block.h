// Memory of one parsed property list. Its objects, texts and element tables are carved from
// chunks the block owns (one allocation for a typical list), and they all share the block's
// reference count.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/plist/cf_object.h"

class CfBlock {
public:
    // A block with room for about sizeHint bytes before it needs another chunk. It holds one
    // reference, which the caller owns.
    static CfBlock* Create(std::size_t sizeHint);
    CfBlock(const CfBlock&) = delete;
    CfBlock& operator=(const CfBlock&) = delete;

    void Retain() { references_.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys every object of the block and frees its memory.
    void Release();
    bool Owns(const CfObject* object) const { return object && object->block_ == this; }

    template <class T, class... Args>
    T* Make(Args&&... args)
    {
        T* object = new (Allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
        object->block_ = this;
        object->nextInBlock_ = newest_;
        newest_ = object;
        return object;
    }

    // Room for count values, left uninitialised; throws std::bad_alloc past the address space.
    template <class T>
    std::span<T> Table(std::size_t count)
    {
        static_assert(std::is_trivially_destructible_v<T>);
        if (count > kMaxBytes / sizeof(T)) throw std::bad_alloc();
        return {static_cast<T*>(Allocate(count * sizeof(T), alignof(T))), count};
    }

    // A copy of the text with a zero after it.
    std::string_view CopyText(std::string_view text);
    // A string object over a zero-terminated copy of the text, which must be well-formed UTF-8.
    CfString* MakeString(std::string_view utf8);
    // A dictionary of the entries, sorted in place by key; of equal keys the last one stays.
    CfDictionary* MakeDictionary(std::span<CfDictionaryEntry> entries);

private:
    struct Chunk {
        Chunk* next;
    };
    static constexpr std::size_t kMaxBytes = std::size_t(-1) / 4;

    CfBlock(char* free, std::size_t size);
    ~CfBlock();
    void* Allocate(std::size_t size, std::size_t alignment);

    std::atomic<long> references_{1};
    char* free_;
    std::size_t freeSize_;
    std::size_t nextChunkSize_;
    Chunk* chunks_ = nullptr;  // chunks after the first, which holds the block itself
    CfObject* newest_ = nullptr;
};

struct CfBlockRelease {
    void operator()(CfBlock* block) const { block->Release(); }
};
// The reference a parser holds on its block until it hands the list over.
using CfBlockHold = std::unique_ptr<CfBlock, CfBlockRelease>;

// The list's root as a "Create" result: the holder's reference passes to the root when the
// root lives in the block (an immortal root leaves the block to be freed).
CfRef CfHandOverRoot(CfBlockHold block, CfObject* root);
