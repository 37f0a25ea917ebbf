/*
 * Reference counting for the property-list objects: an object inside a block forwards Retain and
 * Release to the block's shared count, a standalone object keeps its own count and deletes itself
 * at zero, and an immortal object ignores both. CfRef owns exactly one such reference and drops it
 * on destruction or overwrite, unless Release hands it to the caller. Strings copy their text with
 * a trailing zero, dictionaries are searched by binary search over their sorted entries, and the
 * two booleans are process-wide statics.
 */
#include "platform/plist/cf_object.h"

#include <algorithm>
#include <cstring>

#include "platform/plist/cf_block.h"

void CfObject::Retain()
{
    if (block_) {
        block_->Retain();
    } else if (!immortal_) {
        references_.fetch_add(1, std::memory_order_relaxed);
    }
}

void CfObject::Release()
{
    if (block_) {
        block_->Release();
    } else if (!immortal_ && references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}

CfRef& CfRef::operator=(CfRef&& other) noexcept
{
    // Without the self-move check, releasing object_ first could drop its only reference and leave
    // a dangling pointer behind.
    if (this != &other) {
        if (object_) object_->Release();
        object_ = other.object_;
        other.object_ = nullptr;
    }
    return *this;
}

CfRef::~CfRef()
{
    if (object_) object_->Release();
}

CfObject* CfRef::Release()
{
    CfObject* handed = object_;
    object_ = nullptr;
    return handed;
}

namespace {

// A zero-terminated copy of the text.
std::unique_ptr<char[]> CopyWithZero(std::string_view text)
{
    auto copy = std::make_unique_for_overwrite<char[]>(text.size() + 1);
    // An empty view may carry a null data pointer, and memcpy with a null source is undefined even
    // for zero bytes.
    if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

}  // namespace

CfString::CfString(std::string_view text, bool immortal)
    : CfObject(CfKind::String, immortal), owned_(CopyWithZero(text)), utf8(owned_.get(), text.size())
{
}

CfObject* CfDictionary::Find(std::string_view key) const
{
    // lower_bound relies on the entries being sorted by key; it returns the first key not less
    // than the wanted one. For keys "a" and "c", looking up "b" lands on "c", and the equality
    // check then gives null.
    const auto found = std::lower_bound(entries.begin(), entries.end(), key,
                                        [](const CfDictionaryEntry& entry, std::string_view wanted) {
                                            return entry.key < wanted;
                                        });
    return found != entries.end() && found->key == key ? found->value : nullptr;
}

CfBoolean* CfTrue()
{
    // Function-local statics are built once, even with concurrent callers; CfBoolean marks itself
    // immortal, so Retain and Release never touch these.
    static CfBoolean value(true);
    return &value;
}

CfBoolean* CfFalse()
{
    static CfBoolean value(false);
    return &value;
}
