/*
 * Owns one dlopen handle and keeps the text of the last failure. Open and move assignment close
 * any handle already held, a move leaves its source empty, and the destructor closes the handle.
 */
#include "platform/dynlib/dynamic_library.h"

#include <dlfcn.h>

#include <utility>

namespace {

std::string TakeDlError(const char* fallback)
{
    const char* text = dlerror();
    // dlerror gives null when no error has been recorded since the last call.
    return text != nullptr ? text : fallback;
}

}  // namespace

DynamicLibrary::~DynamicLibrary()
{
    Close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool DynamicLibrary::Open(const std::string& nameOrPath)
{
    Close();
    handle_ = dlopen(nameOrPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    error_ = handle_ != nullptr ? std::string() : TakeDlError("cannot load library");
    return handle_ != nullptr;
}

void DynamicLibrary::Close()
{
    // The handle is nulled before dlclose, so a second Close, or the destructor after Close, does
    // nothing.
    if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
}

void* DynamicLibrary::Symbol(const char* name)
{
    if (handle_ == nullptr) {
        error_ = "no library loaded";
        return nullptr;
    }
    // Clears any stale error first, because a symbol may legitimately resolve to a null address.
    dlerror();  // a null symbol is only a failure when dlerror says so
    void* address = dlsym(handle_, name);
    const char* failure = dlerror();
    error_ = failure != nullptr ? failure : "";
    return failure != nullptr ? nullptr : address;
}
