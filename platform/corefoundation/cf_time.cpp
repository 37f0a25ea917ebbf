// Time functions. Locales and date formatters are not part of the stand-in: nothing in the
// program formats dates through them, so their constructors answer null.
#include <chrono>

#include "platform/corefoundation/cf_types.h"
#include "platform/plist/cf_object.h"

namespace {
// Seconds from 1970-01-01 to 2001-01-01, the epoch of CFAbsoluteTime.
constexpr double kUnixToAbsoluteTime = 978307200.0;
}  // namespace

CFAbsoluteTime CFAbsoluteTimeGetCurrent(void)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count() - kUnixToAbsoluteTime;
}

CFLocaleRef CFLocaleCopyCurrent(void)
{
    return nullptr;
}

CFDateFormatterRef CFDateFormatterCreate(CFAllocatorRef, CFLocaleRef, CFDateFormatterStyle,
                                         CFDateFormatterStyle)
{
    return nullptr;
}

void CFDateFormatterSetFormat(CFDateFormatterRef, CFStringRef)
{
}

CFStringRef CFDateFormatterCreateStringWithDate(CFAllocatorRef, CFDateFormatterRef, CFDateRef)
{
    return nullptr;
}
