// Strings: created from C text, read back as UTF-8, UTF-16 or ASCII.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/corefoundation/cf_types.h"
#include "platform/plist/cf_object.h"
#include "platform/plist/cf_text.h"

namespace {

// Any byte of 0x80 or above, including every byte of a multibyte UTF-8 sequence, makes the text
// non-ASCII.
bool IsAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

CFStringRef AsStringRef(CfObject* object)
{
    return static_cast<CFStringRef>(static_cast<const void*>(object));
}

}  // namespace

// Repeated calls with the same text return the same pointer. Objects are immortal, so CFRelease on
// them does nothing and they are never freed.
CFStringRef __CFStringMakeConstantString(const char* utf8)
{
    if (!utf8) return nullptr;
    // Constant strings live as long as the process, one object per distinct text.
    static std::mutex guard;
    // Keyed by the caller's original bytes, while the stored text is the repaired form;
    // std::less<> lets find take a string_view without building a std::string.
    static std::map<std::string, std::unique_ptr<CfString>, std::less<>> constants;
    const std::lock_guard lock(guard);
    auto found = constants.find(std::string_view(utf8));
    if (found == constants.end()) {
        found =
            constants
                .emplace(utf8, std::make_unique<CfString>(CfRepairUtf8(utf8), /*immortal=*/true))
                .first;
    }
    return AsStringRef(found->second.get());
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding)
{
    // Only UTF-8 and ASCII are accepted; invalid input is refused, not repaired, and any other
    // encoding gives null.
    if (!text) return nullptr;
    const std::string_view bytes(text);
    const bool valid = (encoding == kCFStringEncodingUTF8 && CfIsWellFormedUtf8(bytes)) ||
                       (encoding == kCFStringEncodingASCII && IsAscii(bytes));
    if (!valid) return nullptr;
    return AsStringRef(new CfString(std::string(bytes), /*immortal=*/false));
}

CFIndex CFStringGetLength(CFStringRef string)
{
    const auto* object = AsKind<CfString>(string, CfKind::String);
    // The length counts UTF-16 units, not bytes: "é" is 2 UTF-8 bytes but 1 unit, and a character
    // outside the Basic Multilingual Plane is 2 units.
    return object ? static_cast<CFIndex>(CfUtf8ToUtf16(object->utf8).size()) : 0;
}

uint8_t CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding)
{
    const auto* object = AsKind<CfString>(string, CfKind::String);
    if (!object || !buffer || bufferSize <= 0) return 0;
    const auto size = static_cast<std::size_t>(bufferSize);
    const std::string_view text = object->utf8;
    switch (encoding) {
        case kCFStringEncodingASCII:
            if (!IsAscii(text)) return 0;
            // ASCII text is already UTF-8, so after the check it is copied the same way.
            [[fallthrough]];
        case kCFStringEncodingUTF8:
            // bufferSize must include the terminating zero: "abc" needs 4.
            if (text.size() + 1 > size) return 0;
            std::memcpy(buffer, text.data(), text.size() + 1);  // with its terminating zero
            return 1;
        case kCFStringEncodingUnicode: {
            const std::u16string units = CfUtf8ToUtf16(text);
            // bufferSize is in bytes and the units are in host byte order with a zero unit at the
            // end: "ab" needs 6 bytes.
            const std::size_t bytes = (units.size() + 1) * sizeof(char16_t);
            if (bytes > size) return 0;
            std::memcpy(buffer, units.c_str(), bytes);
            return 1;
        }
        default:
            return 0;
    }
}

int32_t CFStringGetIntValue(CFStringRef string)
{
    const auto* object = AsKind<CfString>(string, CfKind::String);
    if (!object) return 0;
    // strtoll skips leading whitespace and stops at the first non-digit, so "12abc" gives 12 and
    // text without digits gives 0.
    const long long value = std::strtoll(object->utf8.data(), nullptr, 10);
    // Values beyond 32 bits are clamped, not wrapped.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}
