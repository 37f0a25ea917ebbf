// The device's notification proxy while a backup runs: observes the names it is given and
// passes every notification the device relays to a handler, on a thread of its own. Stop
// ends that thread within one short receive, where the library's own notification client
// sleeps a second between receives and holds up the end of every backup until it wakes.
#pragma once

#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/property_list_service.h>

#include <atomic>
#include <thread>

class CBackupNotifications {
public:
    // Called on the watch thread with the name of each relayed notification.
    using Handler = void (*)(const char* name, void* user);

    CBackupNotifications() = default;
    ~CBackupNotifications();
    CBackupNotifications(const CBackupNotifications&) = delete;
    CBackupNotifications& operator=(const CBackupNotifications&) = delete;

    // Connects to the started service, observes names and starts watching; false when the
    // connection failed.
    bool Start(idevice_t device, lockdownd_service_descriptor_t service, const char* const* names, size_t count,
               Handler handler, void* user);
    // Ends the watch and tells the device that the proxy is no longer needed.
    void Stop();

private:
    void Watch(Handler handler, void* user);

    property_list_service_client_t m_client = nullptr;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
