// Property lists: "bplist00" binary lists through the stand-in's own reader, XML through
// libplist, whose tree is then turned into the stand-in's objects. libplist's binary reader
// is not used: its dictionary walk aborts the process on a key holding a zero byte, which
// a damaged or crafted binary list can carry (its XML reader never makes such keys).
#include <plist/plist.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/corefoundation/cf_binary_plist.h"
#include "platform/corefoundation/cf_limits.h"
#include "platform/corefoundation/cf_object.h"
#include "platform/corefoundation/cf_text.h"
#include "platform/corefoundation/cf_xml_depth.h"

namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

struct MallocFree {
    void operator()(char* text) const { std::free(text); }
};

class Converter {
public:
    explicit Converter(bool mutableLeaves) : mutableLeaves_(mutableLeaves) {}

    // The object for a node and its children; empty when the tree is too deep or holds a
    // node of no property-list kind.
    CfRef Convert(plist_t node, int depth)
    {
        if (depth > kMaxPropertyListDepth) return {};
        switch (plist_get_node_type(node)) {
            case PLIST_BOOLEAN: {
                uint8_t value = 0;
                plist_get_bool_val(node, &value);
                return CfRef(value ? CfTrue() : CfFalse());
            }
            case PLIST_UINT: {
                uint64_t value = 0;
                plist_get_uint_val(node, &value);
                // Integers are stored as 64-bit two's complement; negative values come back so.
                return CfRef(new CfNumber(static_cast<int64_t>(value)));
            }
            case PLIST_REAL: {
                double value = 0;
                plist_get_real_val(node, &value);
                return CfRef(new CfNumber(value));
            }
            case PLIST_STRING: {
                uint64_t length = 0;
                const char* text = plist_get_string_ptr(node, &length);
                return CfRef(new CfString(
                    CfRepairUtf8(std::string_view(text ? text : "", text ? length : 0)),
                    /*immortal=*/false));
            }
            case PLIST_DATA: {
                uint64_t length = 0;
                const auto* bytes =
                    reinterpret_cast<const uint8_t*>(plist_get_data_ptr(node, &length));
                std::vector<uint8_t> content;
                if (bytes) content.assign(bytes, bytes + length);
                return CfRef(new CfData(std::move(content), mutableLeaves_, 0));
            }
            case PLIST_DATE: {
                int32_t seconds = 0;
                int32_t microseconds = 0;
                plist_get_date_val(node, &seconds, &microseconds);
                return CfRef(new CfDate(seconds + microseconds / 1e6));
            }
            case PLIST_UID: {
                uint64_t value = 0;
                plist_get_uid_val(node, &value);
                return CfRef(new CfKeyedArchiveUid(value));
            }
            case PLIST_ARRAY:
                return ConvertArray(node, depth);
            case PLIST_DICT:
                return ConvertDictionary(node, depth);
            default:
                return {};
        }
    }

private:
    CfRef ConvertArray(plist_t node, int depth)
    {
        auto array = std::make_unique<CfArray>();
        const uint32_t count = plist_array_get_size(node);
        array->items.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            CfRef item = Convert(plist_array_get_item(node, i), depth + 1);
            if (!item.Get()) return {};
            array->items.push_back(std::move(item));
        }
        return CfRef(array.release());
    }

    CfRef ConvertDictionary(plist_t node, int depth)
    {
        auto dictionary = std::make_unique<CfDictionary>();
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        const std::unique_ptr<void, decltype(&std::free)> iterOwner(iter, &std::free);
        for (;;) {
            char* rawKey = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &rawKey, &value);
            const std::unique_ptr<char, MallocFree> key(rawKey);
            if (!value) break;
            CfRef item = Convert(value, depth + 1);
            if (!item.Get()) return {};
            dictionary->entries.insert_or_assign(CfRepairUtf8(key ? key.get() : ""),
                                                 std::move(item));
        }
        return CfRef(dictionary.release());
    }

    const bool mutableLeaves_;
};

CfRef ParseXml(const std::vector<uint8_t>& bytes, bool mutableLeaves)
{
    // The "plist" element and a leaf element (key, string...) wrap the containers.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!CfXmlNestingWithin(text, kMaxPropertyListDepth + 2)) return {};
    plist_t root = nullptr;
    plist_from_xml(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                   &root);
    const PlistNode owner(root);
    if (!root) return {};
    return Converter(mutableLeaves).Convert(root, 0);
}

void ReportError(CFStringRef* errorString, const char* message)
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
    if (!input || input->bytes.empty()) {
        ReportError(errorString, "no property-list data");
        return nullptr;
    }
    if (input->bytes.size() > kMaxPropertyListBytes) {
        ReportError(errorString, "property list larger than the limit");
        return nullptr;
    }
    const bool mutableLeaves = mutability == kCFPropertyListMutableContainersAndLeaves;
    CfRef object =
        CfIsBinaryPropertyList(input->bytes.data(), input->bytes.size())
            ? CfParseBinaryPropertyList(input->bytes.data(), input->bytes.size(), mutableLeaves)
            : ParseXml(input->bytes, mutableLeaves);
    if (!object.Get()) {
        ReportError(errorString, "not a valid binary or XML property list");
        return nullptr;
    }
    return object.Release();
}
