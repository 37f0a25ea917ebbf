/*
 * Connects a property-list client to the device's notification proxy, sends one
 * ObserveNotification per name and runs Watch on a thread of its own, which receives with a short
 * timeout and passes each RelayNotification's name to the handler until m_stopping is set, a
 * receive fails or the device sends ProxyDeath. Stop sends Shutdown, shuts the socket down, joins
 * the thread and frees the client. A null m_client marks an object with no watch, so a repeated
 * Stop does nothing and Start may be called again.
 */
#include "backup/engine/backup_notifications.h"

#include <plist/plist.h>
#include <sys/socket.h>

#include <string>

#include "platform/idevice/connect_scope.h"
#include "platform/idevice/imobile_handles.h"

namespace {

// How long one receive waits for a message to begin, and so how long the watch takes at
// most to see that it should end.
constexpr unsigned kReceiveMs = 50;

// Builds a dict with Command and, when name is non-null, Name; Shutdown passes null and so sends
// no Name. True only when the send succeeded, though Start ignores the result of each observe.
bool SendCommand(property_list_service_client_t client, const char* command, const char* name)
{
    const PlistNodePtr message(plist_new_dict());
    plist_dict_set_item(message.get(), "Command", plist_new_string(command));
    if (name) plist_dict_set_item(message.get(), "Name", plist_new_string(name));
    return property_list_service_send_xml_plist(client, message.get()) == PROPERTY_LIST_SERVICE_E_SUCCESS;
}

// Returns "" when dict is not a dict or the key is missing or not a string, so a malformed message
// matches no command in Watch.
std::string StringItem(plist_t dict, const char* key)
{
    plist_t node = dict && plist_get_node_type(dict) == PLIST_DICT ? plist_dict_get_item(dict, key) : nullptr;
    if (!node || plist_get_node_type(node) != PLIST_STRING) return {};
    const char* text = plist_get_string_ptr(node, nullptr);
    return text ? text : "";
}

}  // namespace

CBackupNotifications::~CBackupNotifications()
{
    Stop();
}

bool CBackupNotifications::Start(idevice_t device, lockdownd_service_descriptor_t service, const char* const* names,
                                 size_t count, Handler handler, void* user)
{
    // Ends any running watch and frees its client before m_client is overwritten.
    Stop();
    const CConnectScope connect;
    if (property_list_service_client_new(device, service, &m_client) != PROPERTY_LIST_SERVICE_E_SUCCESS) {
        // Stays null on failure, so Stop and the destructor find nothing to free.
        m_client = nullptr;
        return false;
    }
    // Kept so that Stop can shut this connection down under the library's receive.
    m_socket = connect.LastConnection();
    for (size_t i = 0; i < count; ++i) SendCommand(m_client, "ObserveNotification", names[i]);
    // Cleared before the thread starts; a previous Stop left it true, which would end the new
    // watch at once.
    m_stopping = false;
    m_thread = std::thread(&CBackupNotifications::Watch, this, handler, user);
    return true;
}

void CBackupNotifications::Watch(Handler handler, void* user)
{
    while (!m_stopping) {
        plist_t received = nullptr;
        const property_list_service_error_t result =
            property_list_service_receive_plist_with_timeout(m_client, &received, kReceiveMs);
        const PlistNodePtr message(received);
        if (result == PROPERTY_LIST_SERVICE_E_RECEIVE_TIMEOUT) continue;
        // Ends the thread without a call to the handler; m_client stays for Stop to free.
        if (result != PROPERTY_LIST_SERVICE_E_SUCCESS) return;  // the device is gone
        const std::string command = StringItem(message.get(), "Command");
        if (command == "ProxyDeath") return;
        if (command == "RelayNotification") {
            const std::string name = StringItem(message.get(), "Name");
            if (!name.empty()) handler(name.c_str(), user);
        }
    }
}

void CBackupNotifications::Stop()
{
    if (!m_client) return;
    m_stopping = true;
    // The device is told, then the connection ends: the watch may be in the library's
    // receive of a message the device began and never ended.
    SendCommand(m_client, "Shutdown", nullptr);
    // Makes a receive blocked on a half-sent message return with an error, so the join below does
    // not wait out the library's timeout.
    if (m_socket >= 0) shutdown(m_socket, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    // Freed only after the join, so the watch thread never uses a freed client.
    property_list_service_client_free(m_client);
    m_client = nullptr;
    m_socket = -1;
}
