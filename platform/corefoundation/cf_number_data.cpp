// Numbers, booleans and data.
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/corefoundation/cf_types.h"
#include "platform/plist/cf_object.h"

namespace {

template <class T>
uint8_t StoreInteger(int64_t value, void* out)
{
    // Since C++20 the narrowing cast wraps modulo 2^N; 300 stored as int8_t becomes 44.
    const T stored = static_cast<T>(value);
    std::memcpy(out, &stored, sizeof stored);
    // 1 only when the stored value reads back unchanged, so 300 into int8_t writes 44 and returns
    // 0.
    return static_cast<int64_t>(stored) == value ? 1 : 0;
}

template <class T>
uint8_t StoreReal(double value, void* out)
{
    const T stored = static_cast<T>(value);
    std::memcpy(out, &stored, sizeof stored);
    // NaN compares unequal to itself, so it is counted as exact here; 0.1 stored as float returns
    // 0.
    return static_cast<double>(stored) == value || std::isnan(value) ? 1 : 0;
}

// A real number as an integer: truncated, saturated at the limits of 64 bits.
int64_t TruncateReal(double value)
{
    if (std::isnan(value)) return 0;
    // 9223372036854775807.0 rounds to 2^63 as a double, so anything from 2^63 up saturates;
    // smaller values truncate toward zero, e.g. -2.7 gives -2.
    if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

}  // namespace

uint8_t CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value)
{
    const CfObject* object = AsObject(number);
    if (!object || !value) return 0;
    bool isReal = false;
    int64_t integer = 0;
    double real = 0;
    if (object->Kind() == CfKind::Boolean) {
        // Booleans read as the integers 0 and 1 and the real 0.
        integer = static_cast<const CfBoolean*>(object)->value ? 1 : 0;
    } else if (object->Kind() == CfKind::Number) {
        const auto* n = static_cast<const CfNumber*>(object);
        isReal = n->isReal;
        integer = n->isReal ? TruncateReal(n->real) : n->integer;
        real = n->isReal ? n->real : static_cast<double>(n->integer);
    } else {
        return 0;
    }
    // An integer read from a real is exact only when nothing was cut off.
    const uint8_t exactFromReal = !isReal || static_cast<double>(integer) == real;
    switch (type) {
        case kCFNumberSInt8Type:
        case kCFNumberCharType:
            return StoreInteger<int8_t>(integer, value) & exactFromReal;
        case kCFNumberSInt16Type:
        case kCFNumberShortType:
            return StoreInteger<int16_t>(integer, value) & exactFromReal;
        case kCFNumberSInt32Type:
        case kCFNumberIntType:
            return StoreInteger<int32_t>(integer, value) & exactFromReal;
        case kCFNumberSInt64Type:
        case kCFNumberLongType:
        case kCFNumberLongLongType:
        case kCFNumberCFIndexType:
            return StoreInteger<int64_t>(integer, value) & exactFromReal;
        case kCFNumberFloat32Type:
        case kCFNumberFloatType:
            // For integer numbers real is their double value, which above 2^53 can round, so the
            // result is then 0.
            return StoreReal<float>(real, value);
        case kCFNumberFloat64Type:
        case kCFNumberDoubleType:
            return StoreReal<double>(real, value);
        // Unknown types write nothing and return 0.
        default:
            return 0;
    }
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity)
{
    // capacity 0 means no limit; a negative one is refused.
    if (capacity < 0) return nullptr;
    CfObject* data = new CfData({}, /*isMutable=*/true, capacity);
    return static_cast<CFMutableDataRef>(static_cast<void*>(data));
}

void CFDataAppendBytes(CFMutableDataRef data, const uint8_t* bytes, CFIndex length)
{
    auto* object = AsKind<CfData>(data, CfKind::Data);
    // Immutable data, a null source or a non-positive length leave the data unchanged.
    if (!object || !object->mutableBytes || length <= 0 || !bytes) return;
    const auto grown = object->bytes.size() + static_cast<std::size_t>(length);
    // A fixed-capacity object never grows past its capacity.
    if (object->capacity > 0 && grown > static_cast<std::size_t>(object->capacity)) return;
    object->bytes.insert(object->bytes.end(), bytes, bytes + length);
}

CFIndex CFDataGetLength(CFDataRef data)
{
    const auto* object = AsKind<CfData>(data, CfKind::Data);
    return object ? static_cast<CFIndex>(object->bytes.size()) : 0;
}

uint8_t* CFDataGetMutableBytePtr(CFMutableDataRef data)
{
    auto* object = AsKind<CfData>(data, CfKind::Data);
    // Immutable data gives null, so callers cannot write into it.
    return object && object->mutableBytes ? object->bytes.data() : nullptr;
}
