/*
 * Reads values from property lists through the session's CoreFoundation entries: dictionary
 * lookups by UTF-8 key and string text through a fixed buffer. Each function checks the value's
 * type first, so a null or mistyped value yields nothing.
 */
#include "backup/files/plist_values.h"

#include "backup/files/local_backup_limits.h"
#include "device/apple_library.h"
#include "device/cf_helpers.h"

bool HasCFType(CFTypeRef value, CFTypeID (*typeId)())
{
    // CFGetTypeID is checked before it is called, so while the entries are not loaded every value
    // counts as mistyped.
    return value && theAppleEntryPoints.CFGetTypeID && typeId &&
           theAppleEntryPoints.CFGetTypeID(value) == typeId();
}

CFTypeRef PlistDictionaryValue(CFTypeRef dictionary, const char* key)
{
    const AppleEntryPoints& cf = theAppleEntryPoints;
    if (!HasCFType(dictionary, cf.CFDictionaryGetTypeID)) return nullptr;
    const ScopedCFType name(cf.CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
    if (!name.Get()) return nullptr;
    return cf.CFDictionaryGetValue(static_cast<CFDictionaryRef>(dictionary), name.Get());
}

std::string PlistStringText(CFTypeRef value)
{
    if (!HasCFType(value, theAppleEntryPoints.CFStringGetTypeID)) return {};
    char buffer[kPlistTextBufferBytes] = {};
    // A failed conversion, such as a text too long for the 1024-byte buffer, gives an empty
    // string.
    return CFStringToUtf8(static_cast<CFStringRef>(value), buffer, sizeof buffer) ? buffer : std::string();
}
