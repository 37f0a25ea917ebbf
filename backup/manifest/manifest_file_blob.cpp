/*
 * Turns one row's "file" blob into ManifestFileFacts through CoreFoundation. The constructor
 * creates the five key strings once, and every Read call only reads them. Read parses the blob,
 * takes element 1 of its "$objects" array as the file dictionary and reads four numbers from it.
 */
#include "backup/manifest/manifest_file_blob.h"

#include <limits>

#include "backup/files/plist_values.h"
#include "device/apple_library.h"

namespace {

CFTypeRef CreateKey(const char* text)
{
    const AppleEntryPoints& cf = theAppleEntryPoints;
    // Without the entry point every key stays null; Read then checks birthKey_, the last one made,
    // and leaves facts zero.
    return cf.CFStringCreateWithCString ? cf.CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8)
                                        : nullptr;
}

// The number under the key, 0 when it is missing or no number.
int64_t ReadArchiveNumber(CFTypeRef dictionary, const ScopedCFType& key)
{
    const AppleEntryPoints& cf = theAppleEntryPoints;
    const CFTypeRef value = cf.CFDictionaryGetValue(static_cast<CFDictionaryRef>(dictionary), key.Get());
    int64_t number = 0;
    // A value that is not a number, such as a string under "Size", reads as 0.
    if (HasCFType(value, cf.CFNumberGetTypeID)) {
        cf.CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &number);
    }
    return number;
}

}  // namespace

ManifestFileBlobReader::ManifestFileBlobReader()
    : objectsKey_(CreateKey("$objects")),
      sizeKey_(CreateKey("Size")),
      lastModifiedKey_(CreateKey("LastModified")),
      lastStatusChangeKey_(CreateKey("LastStatusChange")),
      birthKey_(CreateKey("Birth"))
{
}

void ManifestFileBlobReader::Read(const void* blob, std::size_t size, ManifestFileFacts& facts) const
{
    const AppleEntryPoints& cf = theAppleEntryPoints;
    facts = {};
    // The parser takes a long length, so a larger blob is turned away instead of truncated.
    if (!birthKey_.Get() || size > static_cast<std::size_t>(std::numeric_limits<long>::max())) return;
    const ScopedCFType archive(CreatePropertyListFromXml(blob, static_cast<long>(size)));
    // A parsed list means every CoreFoundation entry is resolved (the parser comes last).
    if (!HasCFType(archive.Get(), cf.CFDictionaryGetTypeID)) return;
    const CFTypeRef objects =
        cf.CFDictionaryGetValue(static_cast<CFDictionaryRef>(archive.Get()), objectsKey_.Get());
    if (!HasCFType(objects, cf.CFArrayGetTypeID)) return;
    const CFTypeRef file = cf.CFArrayGetValueAtIndex(static_cast<CFArrayRef>(objects), 1);
    if (!HasCFType(file, cf.CFDictionaryGetTypeID)) return;

    const int64_t fileSize = ReadArchiveNumber(file, sizeKey_);
    // A negative size, e.g. -5, becomes 0 and so makes no record.
    facts.size = fileSize > 0 ? static_cast<uint64_t>(fileSize) : 0;
    // Times are kept as the manifest gives them, in 32 bits.
    facts.lastModified = static_cast<uint32_t>(ReadArchiveNumber(file, lastModifiedKey_));
    facts.lastStatusChange = static_cast<uint32_t>(ReadArchiveNumber(file, lastStatusChangeKey_));
    facts.birth = static_cast<uint32_t>(ReadArchiveNumber(file, birthKey_));
}
