/*
 * Wraps the CoreFoundation entry points held in theAppleEntryPoints. Each function checks the
 * pointers it needs before calling, so before a load or after a free it returns its failure value
 * instead of calling null. CFStringToUtf8 reads a string as UTF-16 and converts it here to UTF-8.
 */
#include "device/cf_helpers.h"

#include <cstring>
#include <string>
#include <vector>

#include "device/apple_library.h"
#include "platform/text/utf.h"

namespace {

// Wide text of zero-terminated UTF-16; unpaired surrogates become U+FFFD.
std::wstring Utf16ZToWide(const char16_t* units)
{
    std::wstring wide;
    for (std::size_t i = 0; units[i] != 0; ++i) {
        const char32_t unit = units[i];
        // Reading one unit ahead stays in bounds: units[i] is nonzero, so the terminator lies at
        // i+1 or later.
        const char32_t next = units[i + 1];
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            wide += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            wide += L'\uFFFD';
        } else {
            wide += static_cast<wchar_t>(unit);
        }
    }
    return wide;
}

}  // namespace

CFPropertyListRef CreatePropertyListFromXml(const void* bytes, long length)
{
    const AppleEntryPoints& cf = theAppleEntryPoints;
    if (!bytes || length < 0) return nullptr;
    if (!cf.CFDataCreateMutable || !cf.CFDataAppendBytes || !cf.CFPropertyListCreateFromXMLData ||
        !cf.CFRelease) {
        return nullptr;
    }
    CFMutableDataRef data = cf.CFDataCreateMutable(nullptr, 0);
    if (!data) return nullptr;
    cf.CFDataAppendBytes(data, static_cast<const uint8_t*>(bytes), length);
    CFPropertyListRef list =
        cf.CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, nullptr);
    // The data object is released whether or not parsing succeeded.
    cf.CFRelease(data);
    return list;
}

void CopyCFStringUtf8(CFTypeRef value, char* buffer, std::size_t size)
{
    const AppleEntryPoints& cf = theAppleEntryPoints;
    if (!cf.CFGetTypeID || !cf.CFStringGetTypeID || !cf.CFStringGetCString) return;
    if (!value || cf.CFGetTypeID(value) != cf.CFStringGetTypeID()) return;
    cf.CFStringGetCString(static_cast<CFStringRef>(value), buffer, static_cast<CFIndex>(size),
                          kCFStringEncodingUTF8);
}

char* CFStringToUtf8(CFStringRef value, char* buffer, std::size_t size)
{
    const AppleEntryPoints& cf = theAppleEntryPoints;
    if (!value || !buffer || !cf.CFStringGetLength || !cf.CFStringGetCString) return nullptr;
    const CFIndex length = cf.CFStringGetLength(value);
    if (length <= 0) return nullptr;
    // Length plus two zeroed units leaves room for the terminator, which the zero fill already
    // provides; the byte size passed is twice the unit count.
    std::vector<char16_t> units(static_cast<std::size_t>(length) + 2, 0);
    if (!cf.CFStringGetCString(value, reinterpret_cast<char*>(units.data()),
                               static_cast<CFIndex>(units.size() * sizeof(char16_t)),
                               kCFStringEncodingUnicode)) {
        return nullptr;
    }
    const std::string utf8 = WideToUtf8(Utf16ZToWide(units.data()));
    // Only text strictly shorter than the buffer is copied; with size 10, a 9-byte text plus its
    // terminator needs all 10 bytes and is not written.
    if (utf8.size() + 1 < size) std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
    return buffer;
}

ScopedCFType::~ScopedCFType()
{
    // When CFRelease is unresolved the reference is not released.
    if (object_ && theAppleEntryPoints.CFRelease) theAppleEntryPoints.CFRelease(object_);
}
