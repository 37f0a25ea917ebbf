/*
 * Keeps one device's attachment state, its libimobiledevice connection and its lockdown session
 * behind one mutex per device. The watch reports attachment through MarkAttached and MarkDetached.
 * Callers Connect, then open a session with StartSession or ValidatePairing and read values with
 * CopyValue, which falls back to a session-less client when none is open.
 */
#include "platform/idevice/watched_device.h"

#include <usbmuxd.h>

#include <cstdlib>

namespace {

constexpr const char* kLockdownLabel = "iTunesMobileDevice";

}  // namespace

DeviceInterface WatchedDevice::Interface() const
{
    std::lock_guard lock(m_mutex);
    // USB wins when the device is attached both ways.
    if (m_usb) return DeviceInterface::Usb;
    if (m_network) return DeviceInterface::Network;
    return DeviceInterface::Unknown;
}

bool WatchedDevice::IsAttached() const
{
    std::lock_guard lock(m_mutex);
    return m_usb || m_network;
}

bool WatchedDevice::MarkAttached(DeviceInterface over)
{
    std::lock_guard lock(m_mutex);
    const bool wasAttached = m_usb || m_network;
    (over == DeviceInterface::Usb ? m_usb : m_network) = true;
    // True only for the first interface to attach, so attaching over the second one reports
    // nothing.
    return !wasAttached;
}

bool WatchedDevice::MarkDetached(DeviceInterface over)
{
    std::lock_guard lock(m_mutex);
    const bool wasAttached = m_usb || m_network;
    (over == DeviceInterface::Usb ? m_usb : m_network) = false;
    // True only when the last attached interface goes; detaching one while the other stays
    // attached returns false.
    return wasAttached && !m_usb && !m_network;
}

int WatchedDevice::Connect()
{
    std::lock_guard lock(m_mutex);
    // Already connected: the existing connection is kept and nothing is looked up.
    if (m_device) return IDEVICE_E_SUCCESS;
    idevice_t device = nullptr;
    const auto lookup = static_cast<idevice_options>(IDEVICE_LOOKUP_USBMUX | IDEVICE_LOOKUP_NETWORK);
    const int result = idevice_new_with_options(&device, m_udid.c_str(), lookup);
    if (result != IDEVICE_E_SUCCESS) return result;
    m_device.reset(device);
    return IDEVICE_E_SUCCESS;
}

int WatchedDevice::Disconnect()
{
    std::lock_guard lock(m_mutex);
    // The session is dropped before the device connection it was opened over.
    m_session.reset();
    m_device.reset();
    return IDEVICE_E_SUCCESS;
}

bool WatchedDevice::IsPaired() const
{
    // Reads the record through usbmuxd without taking the mutex, as only the identifier is used; a
    // record of zero bytes counts as none.
    char* record = nullptr;
    uint32_t size = 0;
    const bool found = usbmuxd_read_pair_record(m_udid.c_str(), &record, &size) == 0 && size > 0;
    std::free(record);
    return found;
}

int WatchedDevice::ValidatePairing()
{
    std::lock_guard lock(m_mutex);
    if (!m_device) return IDEVICE_E_NO_DEVICE;
    // Any open session is closed first, so a failed handshake leaves the device with none.
    m_session.reset();
    lockdownd_client_t client = nullptr;
    const int result = lockdownd_client_new_with_handshake(m_device.get(), &client, kLockdownLabel);
    if (result != LOCKDOWN_E_SUCCESS) return result;
    m_session.reset(client);
    return LOCKDOWN_E_SUCCESS;
}

int WatchedDevice::StartSession()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_session) return LOCKDOWN_E_SUCCESS;
    }
    // The lock is released first because ValidatePairing takes the same mutex.
    return ValidatePairing();
}

int WatchedDevice::StopSession()
{
    std::lock_guard lock(m_mutex);
    m_session.reset();
    return LOCKDOWN_E_SUCCESS;
}

plist_t WatchedDevice::CopyValue(const char* domain, const char* key)
{
    std::lock_guard lock(m_mutex);
    if (!m_device) return nullptr;
    LockdownClientPtr plain;
    lockdownd_client_t client = m_session.get();
    if (!client) {
        // Without a session the device still tells its public values.
        if (lockdownd_client_new(m_device.get(), &client, kLockdownLabel) != LOCKDOWN_E_SUCCESS) return nullptr;
        plain.reset(client);
    }
    plist_t value = nullptr;
    if (lockdownd_get_value(client, domain, key, &value) != LOCKDOWN_E_SUCCESS) return nullptr;
    return value;
}
