// Owning handles for libimobiledevice objects, so every path frees what it opened.
#pragma once

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <plist/plist.h>

#include <memory>
#include <type_traits>

// Each deleter calls the library's own free for its type, so a unique_ptr releases devices,
// lockdown clients and plist nodes on every return path.
struct IDeviceDeleter {
    void operator()(idevice_private* device) const { idevice_free(device); }
};
struct LockdownClientDeleter {
    void operator()(lockdownd_client_private* client) const { lockdownd_client_free(client); }
};
// Takes void* because plist_t is a void pointer type, and casts back before freeing.
struct PlistNodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

using IDevicePtr = std::unique_ptr<idevice_private, IDeviceDeleter>;
using LockdownClientPtr = std::unique_ptr<lockdownd_client_private, LockdownClientDeleter>;
using PlistNodePtr = std::unique_ptr<void, PlistNodeDeleter>;
