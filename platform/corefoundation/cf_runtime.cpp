// Type ids, reference counting and descriptions: the functions every object kind shares.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "platform/corefoundation/cf_types.h"
#include "platform/plist/cf_object.h"

namespace {

std::string Describe(const CfObject* object)
{
    // 96 bytes hold every format below, including the largest 64-bit integer or a %g real.
    char text[96];
    switch (object->Kind()) {
        case CfKind::String:
            // Strings print as their text, without the angle brackets the other kinds use.
            return std::string(static_cast<const CfString*>(object)->utf8);
        case CfKind::Number: {
            const auto* number = static_cast<const CfNumber*>(object);
            if (number->isReal) {
                // %g prints six significant digits, so large or precise reals are rounded in the
                // output.
                std::snprintf(text, sizeof text, "<number %g>", number->real);
            } else {
                std::snprintf(text, sizeof text, "<number %" PRId64 ">", number->integer);
            }
            return text;
        }
        case CfKind::Boolean:
            return static_cast<const CfBoolean*>(object)->value ? "<true>" : "<false>";
        case CfKind::Data:
            std::snprintf(text, sizeof text, "<data, %zu bytes>",
                          static_cast<const CfData*>(object)->bytes.size());
            return text;
        case CfKind::Date:
            // The date is its CFAbsoluteTime in seconds, with three decimals.
            std::snprintf(text, sizeof text, "<date %.3f>",
                          static_cast<const CfDate*>(object)->time);
            return text;
        case CfKind::Array:
            std::snprintf(text, sizeof text, "<array, %zu values>",
                          static_cast<const CfArray*>(object)->items.size());
            return text;
        case CfKind::Dictionary:
            std::snprintf(text, sizeof text, "<dictionary, %zu pairs>",
                          static_cast<const CfDictionary*>(object)->entries.size());
            return text;
        case CfKind::KeyedArchiveUid:
            std::snprintf(text, sizeof text, "<uid %" PRIu64 ">",
                          static_cast<const CfKeyedArchiveUid*>(object)->value);
            return text;
    }
    // Reached only for a kind value outside the enumeration.
    return "<unknown>";
}

}  // namespace

CFTypeID CFGetTypeID(CFTypeRef object)
{
    // Type ids are the CfKind values, which start at 1, so 0 stands for null.
    return object ? static_cast<CFTypeID>(AsObject(object)->Kind()) : 0;
}

CFTypeID CFStringGetTypeID(void)
{
    return static_cast<CFTypeID>(CfKind::String);
}
CFTypeID CFDictionaryGetTypeID(void)
{
    return static_cast<CFTypeID>(CfKind::Dictionary);
}
CFTypeID CFArrayGetTypeID(void)
{
    return static_cast<CFTypeID>(CfKind::Array);
}
CFTypeID CFBooleanGetTypeID(void)
{
    return static_cast<CFTypeID>(CfKind::Boolean);
}
CFTypeID CFNumberGetTypeID(void)
{
    return static_cast<CFTypeID>(CfKind::Number);
}
CFTypeID CFDataGetTypeID(void)
{
    return static_cast<CFTypeID>(CfKind::Data);
}

// Returns its argument so a caller can retain and assign in one step; immortal objects are
// unaffected.
CFTypeRef CFRetain(CFTypeRef object)
{
    if (object) AsObject(object)->Retain();
    return object;
}

void CFRelease(CFTypeRef object)
{
    if (object) AsObject(object)->Release();
}

void CFShow(CFTypeRef object)
{
    // Writes to stderr, one line per call; null prints as "<null>".
    std::fprintf(stderr, "%s\n", object ? Describe(AsObject(object)).c_str() : "<null>");
}
