// Property-list helpers over the CoreFoundation entry points of the Apple-library session.
// Each answers its failure value while the entries it needs are unresolved.
#pragma once

#include <cstddef>

#include "platform/corefoundation/cf_types.h"

// Parses XML or binary property-list bytes; null for null bytes, a negative length or
// bytes that are no property list. The caller releases the result with CFRelease.
CFPropertyListRef CreatePropertyListFromXml(const void* bytes, long length);

// Copies a string value as zero-terminated UTF-8 into the buffer (size in bytes); any other
// value leaves the buffer as it was, so callers zero it first.
void CopyCFStringUtf8(CFTypeRef value, char* buffer, std::size_t size);

// The string's UTF-8 text in the buffer, read through its UTF-16 form. Null for a null or
// empty string and for one that cannot be read; a text that needs the whole buffer or more
// (terminator included) is not written, and the buffer is returned as it was.
char* CFStringToUtf8(CFStringRef value, char* buffer, std::size_t size);

// One owned CoreFoundation reference ("Create" or "Copy" result), released on scope exit.
class ScopedCFType {
public:
    explicit ScopedCFType(CFTypeRef object = nullptr) : object_(object) {}
    ScopedCFType(const ScopedCFType&) = delete;
    ScopedCFType& operator=(const ScopedCFType&) = delete;
    ~ScopedCFType();
    CFTypeRef Get() const { return object_; }

private:
    CFTypeRef object_;
};
