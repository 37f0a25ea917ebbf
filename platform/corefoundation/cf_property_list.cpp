// Property lists from bytes, through the program's one reader (platform/plist): binary
// lists through its own bounds-checked reader, XML through libplist. libplist's binary
// reader is not used: its dictionary walk aborts the process on a key holding a zero byte,
// which a damaged or crafted binary list can carry, and it expands shared objects.
#include <span>
#include <string>

#include "platform/corefoundation/cf_types.h"
#include "platform/plist/cf_object.h"
#include "platform/plist/property_list.h"

namespace {

void ReportError(CFStringRef* errorString, const std::string& message)
{
    if (errorString) {
        CfObject* text = new CfString(message, /*immortal=*/false);
        *errorString = static_cast<CFStringRef>(static_cast<const void*>(text));
    }
}

}  // namespace

CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef data,
                                                  CFOptionFlags mutability,
                                                  CFStringRef* errorString)
{
    if (errorString) *errorString = nullptr;
    const auto* input = AsKind<CfData>(data, CfKind::Data);
    if (!input) {
        ReportError(errorString, "no property-list data");
        return nullptr;
    }
    std::string error;
    CfRef object = CfParsePropertyList(input->bytes, mutability == kCFPropertyListMutableContainersAndLeaves, &error);
    if (!object.Get()) {
        ReportError(errorString, "not a valid binary or XML property list: " + error);
        return nullptr;
    }
    return object.Release();
}
