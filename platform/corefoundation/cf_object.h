// Object model behind the CoreFoundation stand-in: one C++ class per object kind, reached
// from the opaque references of cf_types.h through AsObject/AsKind.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/corefoundation/cf_types.h"

enum class CfKind : CFTypeID {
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
    // Frees the object when the last reference goes; immortal objects are never freed.
    void Release();

private:
    const CfKind kind_;
    const bool immortal_;
    std::atomic<long> references_{1};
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
    // The text must be well-formed UTF-8.
    CfString(std::string text, bool immortal)
        : CfObject(CfKind::String, immortal), utf8(std::move(text))
    {
    }
    const std::string utf8;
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
    CfData(std::vector<uint8_t> content, bool isMutable, CFIndex maxLength)
        : CfObject(CfKind::Data, false),
          bytes(std::move(content)),
          mutableBytes(isMutable),
          capacity(maxLength)
    {
    }
    std::vector<uint8_t> bytes;
    const bool mutableBytes;
    const CFIndex capacity;  // 0 = no limit
};

struct CfDate final : CfObject {
    explicit CfDate(CFAbsoluteTime t) : CfObject(CfKind::Date, false), time(t) {}
    const CFAbsoluteTime time;
};

struct CfArray final : CfObject {
    CfArray() : CfObject(CfKind::Array, false) {}
    std::vector<CfRef> items;
};

struct CfDictionary final : CfObject {
    CfDictionary() : CfObject(CfKind::Dictionary, false) {}
    std::map<std::string, CfRef, std::less<>> entries;  // keyed by the UTF-8 key text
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
