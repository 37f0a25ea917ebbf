// The property-list object model: one C++ class per object kind. The CoreFoundation
// stand-in hands these objects out as its opaque references (AsObject/AsKind); the
// program's own readers of backup property lists use them directly.
//
// Strings, numbers and data made one by one count their own references. The objects of a
// parsed property list live together in one CfBlock and share its count instead: their
// containers point at each other without counting, a retained child keeps the whole list
// alive, and the last release frees it in one go.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CfBlock;

enum class CfKind : uint8_t {
    String = 1,
    Number,
    Boolean,
    Data,
    Date,
    Array,
    Dictionary,
    KeyedArchiveUid,  // the UID values of keyed archives ("$top", "$class" and references)
};

class CfObject {
public:
    CfObject(CfKind kind, bool immortal) : kind_(kind), immortal_(immortal) {}
    virtual ~CfObject() = default;
    CfObject(const CfObject&) = delete;
    CfObject& operator=(const CfObject&) = delete;

    CfKind Kind() const { return kind_; }
    void Retain();
    // Frees the object (or its block) when the last reference goes; immortal objects are
    // never freed.
    void Release();

private:
    friend class CfBlock;

    CfBlock* block_ = nullptr;
    CfObject* nextInBlock_ = nullptr;     // the block's objects, newest first
    std::atomic<int32_t> references_{1};  // unused for objects of a block
    const CfKind kind_;
    const bool immortal_;
};

// One counted reference, dropped when it goes out of scope.
class CfRef {
public:
    CfRef() = default;
    explicit CfRef(CfObject* adopted) : object_(adopted) {}
    CfRef(CfRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    CfRef& operator=(CfRef&& other) noexcept;
    CfRef(const CfRef&) = delete;
    CfRef& operator=(const CfRef&) = delete;
    ~CfRef();

    CfObject* Get() const { return object_; }
    // Hands the reference to the caller (for "Create" results).
    CfObject* Release();

private:
    CfObject* object_ = nullptr;
};

struct CfString final : CfObject {
    // Owns a copy of the text, which must be well-formed UTF-8.
    CfString(std::string_view text, bool immortal);
    // Text kept elsewhere (in the string's block), well-formed UTF-8 with a zero after it.
    explicit CfString(std::string_view borrowed) : CfObject(CfKind::String, false), utf8(borrowed) {}

private:
    const std::unique_ptr<char[]> owned_;  // null for a borrowed text

public:
    const std::string_view utf8;  // always followed by a zero byte
};

struct CfNumber final : CfObject {
    explicit CfNumber(int64_t value)
        : CfObject(CfKind::Number, false), isReal(false), integer(value)
    {
    }
    explicit CfNumber(double value) : CfObject(CfKind::Number, false), isReal(true), real(value) {}
    const bool isReal;
    const int64_t integer = 0;
    const double real = 0;
};

struct CfBoolean final : CfObject {
    explicit CfBoolean(bool v) : CfObject(CfKind::Boolean, true), value(v) {}
    const bool value;
};

struct CfData final : CfObject {
    CfData(std::vector<uint8_t> content, bool isMutable, long maxLength)
        : CfObject(CfKind::Data, false),
          bytes(std::move(content)),
          mutableBytes(isMutable),
          capacity(maxLength)
    {
    }
    std::vector<uint8_t> bytes;
    const bool mutableBytes;
    const long capacity;  // 0 = no limit
};

struct CfDate final : CfObject {
    explicit CfDate(double t) : CfObject(CfKind::Date, false), time(t) {}
    const double time;  // seconds since 2001-01-01 00:00:00 UTC
};

// Arrays and dictionaries exist only inside a block; their elements are objects of the
// same block (or the immortal booleans).
struct CfArray final : CfObject {
    explicit CfArray(std::span<CfObject* const> values) : CfObject(CfKind::Array, false), items(values) {}
    const std::span<CfObject* const> items;
};

struct CfDictionaryEntry {
    std::string_view key;  // the UTF-8 key text
    CfObject* value;
};

struct CfDictionary final : CfObject {
    // The entries must be sorted by key, each key once (see CfBlock::MakeDictionary).
    explicit CfDictionary(std::span<const CfDictionaryEntry> sorted)
        : CfObject(CfKind::Dictionary, false), entries(sorted)
    {
    }
    // The value under the key, or null.
    CfObject* Find(std::string_view key) const;
    const std::span<const CfDictionaryEntry> entries;
};

struct CfKeyedArchiveUid final : CfObject {
    explicit CfKeyedArchiveUid(uint64_t v) : CfObject(CfKind::KeyedArchiveUid, false), value(v) {}
    const uint64_t value;
};

// The process's two boolean objects.
CfBoolean* CfTrue();
CfBoolean* CfFalse();

inline CfObject* AsObject(const void* ref)
{
    return static_cast<CfObject*>(const_cast<void*>(ref));
}

// The object behind a reference when it is of the wanted kind, else null.
template <class T>
T* AsKind(const void* ref, CfKind kind)
{
    CfObject* object = AsObject(ref);
    return object && object->Kind() == kind ? static_cast<T*>(object) : nullptr;
}
