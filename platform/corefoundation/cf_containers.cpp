// Arrays and dictionaries: read access to the containers of parsed property lists.
#include "platform/corefoundation/cf_types.h"
#include "platform/plist/cf_object.h"

CFIndex CFArrayGetCount(CFArrayRef array)
{
    // Null or a non-array counts as 0 elements.
    const auto* object = AsKind<CfArray>(array, CfKind::Array);
    return object ? static_cast<CFIndex>(object->items.size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index)
{
    const auto* object = AsKind<CfArray>(array, CfKind::Array);
    // A negative or out-of-range index, or a non-array, gives null.
    if (!object || index < 0 || static_cast<std::size_t>(index) >= object->items.size()) {
        return nullptr;
    }
    return object->items[static_cast<std::size_t>(index)];
}

const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key)
{
    const auto* object = AsKind<CfDictionary>(dictionary, CfKind::Dictionary);
    // The lookup is by the key's UTF-8 text; a key that is not a string finds nothing.
    const auto* name = AsKind<CfString>(key, CfKind::String);
    if (!object || !name) return nullptr;
    return object->Find(name->utf8);
}
