// C interface of the CoreFoundation stand-in ("CoreFoundation.so" in the program folder).
//
// Written from what the program calls: reference-counted property-list objects (strings,
// numbers, booleans, data, dates, arrays, dictionaries and the UIDs of keyed archives)
// built from binary or XML property lists. The program never links against this library;
// it loads it at run time and calls these functions through its entry-point table.
#pragma once

#include <cstdint>

// The functions below are the library's exports; everything else in it stays hidden.
#pragma GCC visibility push(default)
extern "C" {

// Opaque object references. Every object is reference counted: objects returned by a
// function with "Create" or "Copy" in its name belong to the caller, who releases them
// with CFRelease; objects returned by "Get" functions are borrowed from their container.
typedef const void* CFTypeRef;
typedef const struct CfStringObject* CFStringRef;
typedef const struct CfDataObject* CFDataRef;
typedef struct CfDataObject* CFMutableDataRef;
typedef const struct CfArrayObject* CFArrayRef;
typedef const struct CfDictionaryObject* CFDictionaryRef;
typedef const struct CfNumberObject* CFNumberRef;
typedef const struct CfAllocatorObject* CFAllocatorRef;
typedef const struct CfLocaleObject* CFLocaleRef;
typedef struct CfDateFormatterObject* CFDateFormatterRef;
typedef const struct CfDateObject* CFDateRef;
typedef CFTypeRef CFPropertyListRef;

typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef uint32_t CFStringEncoding;
typedef CFIndex CFNumberType;
typedef double CFAbsoluteTime;  // seconds since 2001-01-01 00:00:00 UTC
typedef CFIndex CFDateFormatterStyle;

// Text encodings the stand-in converts.
enum : CFStringEncoding {
    kCFStringEncodingUTF8 = 0x08000100,
    kCFStringEncodingUnicode = 0x0100,  // UTF-16 in host byte order
    kCFStringEncodingASCII = 0x0600,
};

// Number types of CFNumberGetValue: the width and kind of the caller's variable.
enum : CFNumberType {
    kCFNumberSInt8Type = 1,
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5,
    kCFNumberFloat64Type = 6,
    kCFNumberCharType = 7,
    kCFNumberShortType = 8,
    kCFNumberIntType = 9,
    kCFNumberLongType = 10,
    kCFNumberLongLongType = 11,
    kCFNumberFloatType = 12,
    kCFNumberDoubleType = 13,
    kCFNumberCFIndexType = 14,
};

// Mutability options of CFPropertyListCreateFromXMLData.
enum : CFOptionFlags {
    kCFPropertyListImmutable = 0,
    kCFPropertyListMutableContainers = 1,
    kCFPropertyListMutableContainersAndLeaves = 2,
};

// Objects and types.
CFTypeID CFGetTypeID(CFTypeRef object);
CFTypeID CFStringGetTypeID(void);
CFTypeID CFDictionaryGetTypeID(void);
CFTypeID CFArrayGetTypeID(void);
CFTypeID CFBooleanGetTypeID(void);
CFTypeID CFNumberGetTypeID(void);
CFTypeID CFDataGetTypeID(void);
CFTypeRef CFRetain(CFTypeRef object);
// Drops one reference; the last one frees the object and its children. Null is ignored.
void CFRelease(CFTypeRef object);
// Writes a one-line description of the object to standard error.
void CFShow(CFTypeRef object);

// Strings. Lengths count UTF-16 code units.
CFStringRef __CFStringMakeConstantString(const char* utf8);
CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text,
                                      CFStringEncoding encoding);
CFIndex CFStringGetLength(CFStringRef string);
// Copies the text with its terminator (one zero byte, or one zero unit for UTF-16);
// false, with the buffer's content unspecified, when it does not fit or cannot be encoded.
uint8_t CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
int32_t CFStringGetIntValue(CFStringRef string);

// Numbers and booleans. A boolean reads as the number 0 or 1. The result is false when the
// value had to be changed to fit the caller's type (it is still stored).
uint8_t CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value);

// Data.
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef allocator, CFIndex capacity);
void CFDataAppendBytes(CFMutableDataRef data, const uint8_t* bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef data);
uint8_t* CFDataGetMutableBytePtr(CFMutableDataRef data);

// Containers.
CFIndex CFArrayGetCount(CFArrayRef array);
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);
const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key);

// Property lists: "bplist00" binary or XML. On failure the result is null and, when asked
// for, *errorString receives a description that the caller releases.
CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef allocator, CFDataRef data,
                                                  CFOptionFlags mutability,
                                                  CFStringRef* errorString);

// Time. The stand-in has no locale or date-formatter objects: the constructors answer null.
CFAbsoluteTime CFAbsoluteTimeGetCurrent(void);
CFLocaleRef CFLocaleCopyCurrent(void);
CFDateFormatterRef CFDateFormatterCreate(CFAllocatorRef allocator, CFLocaleRef locale,
                                         CFDateFormatterStyle dateStyle,
                                         CFDateFormatterStyle timeStyle);
void CFDateFormatterSetFormat(CFDateFormatterRef formatter, CFStringRef format);
CFStringRef CFDateFormatterCreateStringWithDate(CFAllocatorRef allocator,
                                                CFDateFormatterRef formatter, CFDateRef date);

}  // extern "C"
#pragma GCC visibility pop
