// XML property lists: libplist parses the text (after a nesting check, see cf_xml_depth.h)
// and its tree is turned into property-list objects under the same limits as binary lists.
#include <plist/plist.h>

#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "platform/plist/cf_block.h"
#include "platform/plist/cf_limits.h"
#include "platform/plist/cf_object.h"
#include "platform/plist/cf_text.h"
#include "platform/plist/cf_xml_depth.h"
#include "platform/plist/property_list.h"

namespace {

// Lets a unique_ptr free the libplist tree on every return path.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

// The dictionary iterator hands out keys allocated with malloc, which must be released with
// std::free.
struct MallocFree {
    void operator()(char* text) const { std::free(text); }
};

// Walks a libplist tree recursively and builds block objects from it. nodes_ accumulates across
// the whole walk, so each parse needs a fresh converter.
class Converter {
public:
    Converter(CfBlock& block, bool mutableLeaves) : block_(block), mutableLeaves_(mutableLeaves) {}

    // The object for a node and its children; null when the tree is too deep, too big or
    // holds a node of no property-list kind.
    CfObject* Convert(plist_t node, int depth)
    {
        // The root is depth 0, so containers may nest kMaxPropertyListDepth levels below it.
        if (depth > kMaxPropertyListDepth) return nullptr;
        // An XML tree shares no nodes, so this is a plain node count; the flag lets the caller
        // name the reason for a null result.
        if (++nodes_ > kMaxPropertyListNodes) {
            tooManyNodes_ = true;
            return nullptr;
        }
        switch (plist_get_node_type(node)) {
            case PLIST_BOOLEAN: {
                uint8_t value = 0;
                plist_get_bool_val(node, &value);
                // Booleans are the immortal shared objects, not allocated in the block.
                return value ? CfTrue() : CfFalse();
            }
            case PLIST_UINT: {
                uint64_t value = 0;
                plist_get_uint_val(node, &value);
                // Integers are stored as 64-bit two's complement; negative values come back so.
                return block_.Make<CfNumber>(static_cast<int64_t>(value));
            }
            case PLIST_REAL: {
                double value = 0;
                plist_get_real_val(node, &value);
                return block_.Make<CfNumber>(value);
            }
            case PLIST_STRING: {
                uint64_t length = 0;
                const char* text = plist_get_string_ptr(node, &length);
                // MakeString requires well-formed UTF-8, so the text from libplist is repaired
                // first; a null pointer is read as the empty text.
                return block_.MakeString(CfRepairUtf8(std::string_view(text ? text : "", text ? length : 0)));
            }
            case PLIST_DATA: {
                uint64_t length = 0;
                const auto* bytes =
                    reinterpret_cast<const uint8_t*>(plist_get_data_ptr(node, &length));
                std::vector<uint8_t> content;
                if (bytes) content.assign(bytes, bytes + length);
                // A capacity of 0 means no length limit.
                return block_.Make<CfData>(std::move(content), mutableLeaves_, 0);
            }
            case PLIST_DATE: {
                int32_t seconds = 0;
                int32_t microseconds = 0;
                plist_get_date_val(node, &seconds, &microseconds);
                // Seconds and microseconds are combined into one fractional value: 7 seconds and
                // 500000 microseconds give 7.5.
                return block_.Make<CfDate>(seconds + microseconds / 1e6);
            }
            case PLIST_UID: {
                uint64_t value = 0;
                plist_get_uid_val(node, &value);
                return block_.Make<CfKeyedArchiveUid>(value);
            }
            case PLIST_ARRAY:
                return ConvertArray(node, depth);
            case PLIST_DICT:
                return ConvertDictionary(node, depth);
            default:
                return nullptr;
        }
    }

private:
    CfObject* ConvertArray(plist_t node, int depth)
    {
        // A null child aborts the whole conversion; the partly filled table stays in the block and
        // is freed with it.
        const std::span<CfObject*> items = block_.Table<CfObject*>(plist_array_get_size(node));
        for (uint32_t i = 0; i < items.size(); ++i) {
            items[i] = Convert(plist_array_get_item(node, i), depth + 1);
            if (!items[i]) return nullptr;
        }
        return block_.Make<CfArray>(items);
    }

    CfObject* ConvertDictionary(plist_t node, int depth)
    {
        const std::span<CfDictionaryEntry> entries =
            block_.Table<CfDictionaryEntry>(plist_dict_get_size(node));
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        // The iterator that libplist allocated is freed with std::free when this function leaves.
        const std::unique_ptr<void, decltype(&std::free)> iterOwner(iter, &std::free);
        std::size_t filled = 0;
        // The loop stops early when the iterator yields no value, so filled can be less than the
        // size; only the filled prefix is passed on.
        while (filled < entries.size()) {
            char* rawKey = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &rawKey, &value);
            const std::unique_ptr<char, MallocFree> key(rawKey);
            if (!value) break;
            // The key counts as a node of its own, as cf_limits.h requires.
            ++nodes_;  // the key
            CfObject* item = Convert(value, depth + 1);
            if (!item) return nullptr;
            // The key buffer is freed at the end of this iteration, so its repaired text is copied
            // into the block.
            entries[filled++] = {block_.CopyText(CfRepairUtf8(key ? key.get() : "")), item};
        }
        // MakeDictionary sorts the entries in place and keeps the last of any equal keys.
        return block_.MakeDictionary(entries.first(filled));
    }

public:
    bool TooManyNodes() const { return tooManyNodes_; }

private:
    CfBlock& block_;
    const bool mutableLeaves_;
    std::uint64_t nodes_ = 0;
    bool tooManyNodes_ = false;
};

}  // namespace

CfRef CfParseXmlPropertyList(std::span<const uint8_t> bytes, bool mutableLeaves, std::string* error)
{
    // The "plist" element and a leaf element (key, string...) wrap the containers.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The check must come before plist_from_xml, whose recursion is what would overflow the stack.
    if (!CfXmlNestingWithin(text, kMaxPropertyListDepth + 2)) {
        if (error) *error = "nested deeper than " + std::to_string(kMaxPropertyListDepth) + " levels";
        return {};
    }
    plist_t root = nullptr;
    // Through CfParsePropertyList the length is at most kMaxPropertyListBytes, well within
    // uint32_t.
    plist_from_xml(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &root);
    // The tree stays alive until return, after the conversion has copied everything into the
    // block.
    const PlistNode owner(root);
    if (!root) {
        if (error) *error = "not a valid XML property list";
        return {};
    }
    CfBlockHold block(CfBlock::Create(bytes.size()));
    Converter converter(*block, mutableLeaves);
    CfObject* object = converter.Convert(root, 0);
    // A null result without the node flag covers both an overly deep tree and an unknown node
    // type.
    if (!object && error) {
        *error = converter.TooManyNodes() ? "more than " + std::to_string(kMaxPropertyListNodes) + " nodes"
                                          : "a node of no property-list kind";
    }
    // A boolean root is immortal, so the block is released instead of being handed on.
    return CfHandOverRoot(std::move(block), object);
}

