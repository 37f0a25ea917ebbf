/*
 * Reference counting for CfObject and its owning handle CfRef. Immortal objects skip counting,
 * which makes the two process-wide booleans from CfTrue and CfFalse free of any release balance.
 */
#include "platform/corefoundation/cf_object.h"

void CfObject::Retain()
{
    if (!immortal_) references_.fetch_add(1, std::memory_order_relaxed);
}

void CfObject::Release()
{
    if (immortal_) return;
    // fetch_sub returns the previous count, so 1 means this was the last reference; acq_rel orders
    // other holders' writes before the delete.
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

CfRef& CfRef::operator=(CfRef&& other) noexcept
{
    if (this != &other) {
        // The old object is released before taking the new one; a self-move is skipped.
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
    // The count is left as it is, so the caller now owns that reference.
    CfObject* handed = object_;
    object_ = nullptr;
    return handed;
}

CfBoolean* CfTrue()
{
    static CfBoolean value(true);
    return &value;
}

CfBoolean* CfFalse()
{
    static CfBoolean value(false);
    return &value;
}
