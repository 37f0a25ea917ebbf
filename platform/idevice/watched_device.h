// One device known to the device watch, by its identifier. The object lives as long as the
// watch (the process), so a reference handed out with a notification stays valid after the
// device is unplugged and is the same when it comes back. Session calls are serialised
// per device.
#pragma once

#include <plist/plist.h>

#include <mutex>
#include <string>

#include "platform/idevice/imobile_handles.h"

enum class DeviceInterface : int { Unknown = 0, Usb = 1, Network = 2 };

class WatchedDevice {
public:
    explicit WatchedDevice(std::string udid) : m_udid(std::move(udid)) {}
    WatchedDevice(const WatchedDevice&) = delete;
    WatchedDevice& operator=(const WatchedDevice&) = delete;

    const std::string& Udid() const { return m_udid; }
    // USB while attached over USB, else the network while attached over it.
    DeviceInterface Interface() const;
    bool IsAttached() const;

    // 0 on success, else a negative libimobiledevice or lockdown error code.
    int Connect();
    int Disconnect();
    // Whether the computer holds a pairing record for the device.
    bool IsPaired() const;
    // A lockdown session through the pairing record: validates it and opens the session.
    int ValidatePairing();
    int StartSession();
    int StopSession();
    // A value of the device (a null domain is the main one); the caller frees it. Null
    // when the device is not connected or has no such value.
    plist_t CopyValue(const char* domain, const char* key);

private:
    friend class DeviceWatch;
    // Attachment changes from the watch; true when the device became attached or detached.
    bool MarkAttached(DeviceInterface over);
    bool MarkDetached(DeviceInterface over);

    const std::string m_udid;
    mutable std::mutex m_mutex;
    bool m_usb = false;
    bool m_network = false;
    IDevicePtr m_device;
    LockdownClientPtr m_session;
};
