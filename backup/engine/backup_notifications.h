// The device's notification proxy while a backup runs: observes the names it is given and
// passes every notification the device relays to a handler, on a thread of its own. Stop
// ends that thread at once: it shuts the connection down first, so that no receive of the
// library (which waits half a minute for the rest of a message the device began) holds it,
// where the library's own notification client also sleeps a second between receives.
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
    // connection failed. The connection is made on the calling thread, under its connect
    // scopes.
    bool Start(idevice_t device, lockdownd_service_descriptor_t service, const char* const* names, size_t count,
               Handler handler, void* user);
    // Ends the watch and tells the device that the proxy is no longer needed.
    void Stop();

private:
    void Watch(Handler handler, void* user);

    property_list_service_client_t m_client = nullptr;
    int m_socket = -1;  // the client's connection
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
