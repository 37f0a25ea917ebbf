#include "backup/engine/backup_engine.h"

#include <libimobiledevice/mobilebackup2.h>
#include <libimobiledevice/notification_proxy.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "backup/engine/backup_connection.h"
#include "backup/engine/backup_notifications.h"
#include "backup/engine/backup_paths.h"
#include "backup/engine/backup_stall_watch.h"
#include "backup/engine/backup_status.h"
#include "backup/engine/backup_transfer.h"
#include "device/connect_hook_check.h"
#include "foundation/diagnostics/log.h"
#include "platform/text/utf.h"
#include "foundation/settings/window_messages.h"
#include "platform/idevice/connect_scope.h"
#include "platform/idevice/imobile_handles.h"
#include "platform/idevice/service_socket.h"

namespace {

constexpr const char* kLockdownLabel = "idevicebackup2";
constexpr const char* kBackupService = "com.apple.mobilebackup2";
constexpr const char* kCancelRequest = "com.apple.itunes-client.syncCancelRequest";
constexpr const char* kObserved[] = {kCancelRequest, "com.apple.itunes-client.syncSuspendRequest",
                                     "com.apple.itunes-client.syncResumeRequest",
                                     "com.apple.mobile.backup.domain_changed"};
constexpr int kEmptyTurnsBeforeNotice = 6;
constexpr int64_t kSecondsFrom1970To2001 = 978307200;
constexpr double kProtocolVersions[] = {2.0, 2.1};
// The result of a call whose connection ended under it without a library code of its own.
constexpr int kConnectionEnded = MOBILEBACKUP2_E_MUX_ERROR;
// The result of a call whose device answered nothing for the bound.
constexpr int kNoAnswer = MOBILEBACKUP2_E_RECEIVE_TIMEOUT;

// Process-wide engine state: the device's overall progress.
std::atomic<double> theOverallProgress{0};

struct MallocFree {
    void operator()(char* text) const { std::free(text); }
};
struct BackupClientFree {
    void operator()(mobilebackup2_client_private* client) const { mobilebackup2_client_free(client); }
};

// Lockdown's codes for an error the device named in its answer; the others are the
// library's own, on the way to the device.
bool IsLockdownAnswer(int code)
{
    return code <= LOCKDOWN_E_INVALID_RESPONSE && code >= LOCKDOWN_E_MC_CHALLENGE_REQUIRED;
}

// Whether the device by udid is listed; not when the list cannot be had.
bool IsDeviceListed(const std::string& udid)
{
    char** list = nullptr;
    int count = 0;
    if (idevice_get_device_list(&list, &count) != IDEVICE_E_SUCCESS) return false;
    bool listed = false;
    for (int i = 0; list && i < count && !listed; ++i) listed = udid == list[i];
    if (list) idevice_device_list_free(list);
    return listed;
}

plist_t Item(plist_t message, uint32_t index)
{
    if (!message || plist_get_node_type(message) != PLIST_ARRAY || plist_array_get_size(message) <= index)
        return nullptr;
    return plist_array_get_item(message, index);
}

// The device's answer to the computer's "Hello": 0 when it takes a version offered; a
// refusal when it takes none; a property-list error for anything else.
int HelloAnswer(const std::string& name, plist_t message, bool& refused)
{
    plist_t reply = Item(message, 1);
    plist_t code = reply && plist_get_node_type(reply) == PLIST_DICT ? plist_dict_get_item(reply, "ErrorCode") : nullptr;
    if (name != "DLMessageProcessMessage" || !code || plist_get_node_type(code) != PLIST_UINT)
        return MOBILEBACKUP2_E_PLIST_ERROR;
    uint64_t value = 0;
    plist_get_uint_val(code, &value);
    refused = value != 0;
    if (!refused) return MOBILEBACKUP2_E_SUCCESS;
    return value == 1 ? MOBILEBACKUP2_E_NO_COMMON_VERSION : MOBILEBACKUP2_E_REPLY_NOT_OK;
}

void ReadOverallProgress(plist_t message, uint32_t index)
{
    plist_t node = Item(message, index);
    if (!node || plist_get_node_type(node) != PLIST_REAL) return;
    double value = 0;
    plist_get_real_val(node, &value);
    theOverallProgress = value;
}

// Whether the device makes only encrypted backups (a device that answers without the value
// does not): 0, or the lockdown code of a read the device did not answer.
int ReadWillEncrypt(lockdownd_client_t lockdown, bool& willEncrypt)
{
    plist_t encrypt = nullptr;
    const int read = lockdownd_get_value(lockdown, "com.apple.mobile.backup", "WillEncrypt", &encrypt);
    const PlistNodePtr owned(encrypt);
    if (read != LOCKDOWN_E_SUCCESS && !IsLockdownAnswer(read)) return read;
    uint8_t will = 0;
    if (encrypt && plist_get_node_type(encrypt) == PLIST_BOOLEAN) plist_get_bool_val(encrypt, &will);
    willEncrypt = will != 0;
    return 0;
}

// A copy of value key of dict under name in info, when the device has it.
void CopyValue(plist_t info, const char* name, plist_t dict, const char* key, plist_type type = PLIST_NONE)
{
    plist_t value = dict ? plist_dict_get_item(dict, key) : nullptr;
    if (value && (type == PLIST_NONE || plist_get_node_type(value) == type))
        plist_dict_set_item(info, name, plist_copy(value));
}

// The values of a lockdown domain (null: all without one) into values, null when the device
// has none: 0, or the lockdown code of a read the device did not answer.
int ReadDomainValues(lockdownd_client_t lockdown, const char* domain, PlistNodePtr& values)
{
    plist_t read = nullptr;
    const int code = lockdownd_get_value(lockdown, domain, nullptr, &read);
    values.reset(code == LOCKDOWN_E_SUCCESS ? read : nullptr);
    if (code != LOCKDOWN_E_SUCCESS && read) plist_free(read);
    return code == LOCKDOWN_E_SUCCESS || IsLockdownAnswer(code) ? 0 : code;
}

// The "Info.plist" of the backup, from the device's lockdown values: 0, or the lockdown code
// of a read the device did not answer (a backup's Info.plist never lacks what the device has).
int BuildInfoPlist(const std::string& udid, lockdownd_client_t lockdown, PlistNodePtr& info)
{
    PlistNodePtr values;
    PlistNodePtr settings;
    PlistNodePtr itunes;
    if (const int code = ReadDomainValues(lockdown, nullptr, values)) return code;
    if (const int code = ReadDomainValues(lockdown, "com.apple.iTunes", settings)) return code;
    if (const int code = ReadDomainValues(lockdown, "com.apple.mobile.iTunes", itunes)) return code;
    info.reset(plist_new_dict());
    plist_t dict = info.get();
    plist_dict_set_item(dict, "Applications", plist_new_dict());
    CopyValue(dict, "Build Version", values.get(), "BuildVersion");
    CopyValue(dict, "Device Name", values.get(), "DeviceName");
    CopyValue(dict, "Display Name", values.get(), "DeviceName");
    static constexpr char kGuidDigits[] = "abcdef0123456789";
    std::mt19937 random(static_cast<unsigned>(std::time(nullptr)));
    std::string guid;
    for (int i = 0; i < 32; ++i) guid.push_back(kGuidDigits[random() % 16]);
    plist_dict_set_item(dict, "GUID", plist_new_string(guid.c_str()));
    CopyValue(dict, "ICCID", values.get(), "IntegratedCircuitCardIdentity");
    CopyValue(dict, "IMEI", values.get(), "InternationalMobileEquipmentIdentity");
    plist_dict_set_item(dict, "Installed Applications", plist_new_array());
    plist_dict_set_item(dict, "Last Backup Date",
                        plist_new_date(static_cast<int32_t>(std::time(nullptr) - kSecondsFrom1970To2001), 0));
    CopyValue(dict, "MEID", values.get(), "MobileEquipmentIdentifier");
    CopyValue(dict, "Phone Number", values.get(), "PhoneNumber", PLIST_STRING);
    CopyValue(dict, "Product Type", values.get(), "ProductType");
    CopyValue(dict, "Product Version", values.get(), "ProductVersion");
    CopyValue(dict, "Serial Number", values.get(), "SerialNumber");
    plist_dict_set_item(dict, "Target Identifier", plist_new_string(udid.c_str()));
    plist_dict_set_item(dict, "Target Type", plist_new_string("Device"));
    std::string upper = udid;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    plist_dict_set_item(dict, "Unique Identifier", plist_new_string(upper.c_str()));
    plist_dict_set_item(dict, "iTunes Files", plist_new_dict());
    plist_t itunesSettings = settings ? static_cast<plist_t>(settings.release()) : plist_new_dict();
    plist_dict_set_item(dict, "iTunes Settings", itunesSettings);
    plist_t minimum = itunes ? plist_dict_get_item(itunes.get(), "MinITunesVersion") : nullptr;
    plist_dict_set_item(dict, "iTunes Version", minimum ? plist_copy(minimum) : plist_new_string("10.0.1"));
    return 0;
}

// The password as UTF-8 under key; the converted copy is wiped here, the node's copy by
// WipeSecretStrings once the message is sent. The library's copies of the message are
// beyond reach.
void SetSecretString(plist_t dict, const char* key, const wchar_t* password)
{
    std::string utf8 = WideToUtf8(password);
    plist_dict_set_item(dict, key, plist_new_string(utf8.c_str()));
    explicit_bzero(utf8.data(), utf8.size());
}

// Overwrites the password strings of the options before they are freed.
void WipeSecretStrings(plist_t dict)
{
    for (const char* key : {"OldPassword", "NewPassword"}) {
        plist_t node = plist_dict_get_item(dict, key);
        uint64_t length = 0;
        const char* text = node ? plist_get_string_ptr(node, &length) : nullptr;
        if (text) explicit_bzero(const_cast<char*>(text), length);
    }
}

bool WritePlistXml(plist_t node, const std::string& path)
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    const std::unique_ptr<char, MallocFree> owned(xml);
    std::remove(path.c_str());
    std::ofstream out(path, std::ios::binary);
    return xml && out.write(xml, length).good();
}

// The backup's "Info.plist" ("Last Backup Date" among it): written beside the old one and
// put in its place only once the backup is complete, so that the folder's Info.plist stays
// that of the backup the folder holds after a refused or cut-off attempt.
class PendingInfoPlist {
public:
    explicit PendingInfoPlist(const std::string& folder)
        : m_path(folder + "/Info.plist"), m_pending(m_path + ".new")
    {
    }
    ~PendingInfoPlist()
    {
        if (!m_placed) std::remove(m_pending.c_str());
    }
    PendingInfoPlist(const PendingInfoPlist&) = delete;
    PendingInfoPlist& operator=(const PendingInfoPlist&) = delete;
    bool Write(plist_t info) { return WritePlistXml(info, m_pending); }
    bool Place()
    {
        m_placed = std::rename(m_pending.c_str(), m_path.c_str()) == 0;
        return m_placed;
    }

private:
    const std::string m_path;
    const std::string m_pending;
    bool m_placed = false;
};

}  // namespace

struct CBackupEngine::Session {
    explicit Session(CCallStop& callStop) : stop(callStop) {}
    // Freed while still held, so that a removal heard meanwhile ends the last exchanges too;
    // their goodbyes wait on the device.
    ~Session()
    {
        const CDeviceWait waiting(stop.Silence());
        lockdown.reset();
        backup.reset();
        notifications.Stop();
        device.reset();
        stop.ReleaseAll();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    CCallStop& stop;
    IDevicePtr device;
    CBackupNotifications notifications;
    std::unique_ptr<mobilebackup2_client_private, BackupClientFree> backup;
    int backupSocket = -1;
    LockdownClientPtr lockdown;
    int lockdownSocket = -1;
    std::string udid;
};

// One message from the device: the receive status, the body and the message name.
struct CBackupEngine::DeviceMessage {
    int status = 0;
    PlistNodePtr body;
    std::string name;
    bool stopped = false;  // the call was told to end: nothing was received
    // Nothing in a turn, or a message without a name, on a connection that stands: the
    // device is busy, not gone.
    bool Idle() const
    {
        return status == MOBILEBACKUP2_E_RECEIVE_TIMEOUT || (status == MOBILEBACKUP2_E_SUCCESS && name.empty());
    }
};

// A wait on the device's owner for as long as it lives, unless the device's first bytes end
// it first.
struct CBackupEngine::OwnerWait {
    explicit OwnerWait(CBackupEngine& waiting) : engine(waiting) { engine.SetOwnerWait(true); }
    ~OwnerWait() { engine.SetOwnerWait(false); }
    OwnerWait(const OwnerWait&) = delete;
    OwnerWait& operator=(const OwnerWait&) = delete;
    CBackupEngine& engine;
};

void OnBackupNotification(const char* name, void* user)
{
    if (name && user && std::strcmp(name, kCancelRequest) == 0) static_cast<CCallStop*>(user)->CancelCall();
}

void CBackupEngine::Cancel()
{
    m_stop.Cancel();
}

void CBackupEngine::DeviceRemoved()
{
    m_stop.Cut();
}

void CBackupEngine::Report(float percent, int phase)
{
    if (m_progress && !m_stop.Cancelled()) m_progress->OnBackupProgress(percent, phase);
}

void CBackupEngine::SetOwnerWait(bool waiting)
{
    if (waiting == m_ownerWaiting) return;
    m_ownerWaiting = waiting;
    m_stop.SetOwnerWait(waiting);
    if (m_ownerWaitListener) m_ownerWaitListener(waiting);
}

int CBackupEngine::Failed(int code, WPARAM failure)
{
    // A connection that could not be held could not have been stopped either.
    m_failure = m_stop.HoldFailed() ? kBackupFailureUnknown : failure;
    return code;
}

int CBackupEngine::Begin()
{
    m_failure = kBackupFailureUnknown;
    if (!DeviceConnectionsHeld("no call is made")) return -1;
    return Stopped();
}

int CBackupEngine::Stopped()
{
    if (m_stop.Cancelled()) return kBackupCancelled;
    if (m_stop.IsCut()) return Failed(kConnectionEnded, kBackupFailureConnectionLost);
    if (m_stop.NoAnswer()) return Failed(kNoAnswer, kBackupFailureNoAnswer);
    return 0;
}

bool CBackupEngine::ConnectionEnded(const Session& session) const
{
    bool asked = false;
    for (const int socket : {session.lockdownSocket, session.backupSocket}) {
        const SocketState state = WaitOnSocket(socket, 0);
        if (state == SocketState::kClosed) return true;
        asked = asked || state != SocketState::kUnknown;
    }
    return m_stop.IsCut() || (!asked && !IsDeviceListed(session.udid));
}

int CBackupEngine::UsbmuxdFailed(int code)
{
    // The call's end cuts a wait on usbmuxd short too.
    if (const int stopped = Stopped()) return stopped;
    return Failed(code, kBackupFailureConnectionLost);
}

int CBackupEngine::LockdownFailed(int code, const Session& session)
{
    if (const int stopped = Stopped()) return stopped;
    const bool refused = IsLockdownAnswer(code) && !ConnectionEnded(session);
    return Failed(code, refused ? kBackupFailureDeviceRefused : kBackupFailureConnectionLost);
}

int CBackupEngine::OpenSession(Session& session, bool report, const std::string& udid)
{
    // Every step asks usbmuxd or the device.
    const CDeviceWait waiting(m_stop.Silence());
    char** list = nullptr;
    int count = 0;
    const int listed = idevice_get_device_list(&list, &count);
    if (listed != IDEVICE_E_SUCCESS) return UsbmuxdFailed(listed);
    bool found = udid.empty() && count > 0 && list;
    for (int i = 0; list && i < count && !found; ++i) found = udid == list[i];
    if (found) session.udid = udid.empty() ? std::string(list[0], strnlen(list[0], 49)) : udid;
    if (list) idevice_device_list_free(list);
    if (!found) return Failed(-1, kBackupFailureConnectionLost);
    if (count > 1 && udid.empty()) return count;

    idevice_t device = nullptr;
    const int opened = idevice_new(&device, session.udid.c_str());
    if (opened != IDEVICE_E_SUCCESS) return UsbmuxdFailed(opened);
    session.device.reset(device);
    if (report) Report(1, 0);

    lockdownd_client_t lockdown = nullptr;
    int handshake = 0;
    {
        const CConnectScope connect;
        handshake = lockdownd_client_new_with_handshake(device, &lockdown, kLockdownLabel);
        if (handshake == LOCKDOWN_E_SUCCESS) session.lockdownSocket = connect.LastConnection();
    }
    if (handshake != LOCKDOWN_E_SUCCESS) {
        WriteLogLineA("[Tessaly]: Could not connect to lockdownd, error code %d\n", handshake);
        return LockdownFailed(handshake, session);
    }
    session.lockdown.reset(lockdown);
    m_stop.Heard();
    if (const int stopped = Stopped()) return stopped;

    lockdownd_service_descriptor_t service = nullptr;
    int started = lockdownd_start_service(lockdown, NP_SERVICE_NAME, &service);
    if (started != LOCKDOWN_E_SUCCESS || !service || service->port == 0) {
        WriteLogLineA("[Tessaly]: Could not start service %s, error code %d\n", NP_SERVICE_NAME, started);
        if (service) lockdownd_service_descriptor_free(service);
        return LockdownFailed(started ? started : -1, session);
    }
    m_stop.Heard();
    session.notifications.Start(device, service, kObserved, std::size(kObserved), &OnBackupNotification, &m_stop);
    lockdownd_service_descriptor_free(service);
    m_stop.Heard();
    if (report) Report(2, 0);
    if (const int stopped = Stopped()) return stopped;

    service = nullptr;
    started = lockdownd_start_service_with_escrow_bag(lockdown, kBackupService, &service);
    if (started != LOCKDOWN_E_SUCCESS || !service || service->port == 0) {
        WriteLogLineA("[Tessaly]: Could not start service %s, error code %d\n", kBackupService, started);
        if (service) lockdownd_service_descriptor_free(service);
        return LockdownFailed(started ? started : -1, session);
    }
    m_stop.Heard();
    mobilebackup2_client_t backup = nullptr;
    int connected = 0;
    {
        const CConnectScope connect;
        connected = mobilebackup2_client_new(device, service, &backup);
        if (connected == MOBILEBACKUP2_E_SUCCESS) session.backupSocket = connect.LastConnection();
    }
    lockdownd_service_descriptor_free(service);
    if (connected != MOBILEBACKUP2_E_SUCCESS) {
        if (const int stopped = Stopped()) return stopped;
        // A device link version the library does not take is the device's answer.
        const bool refused = connected == MOBILEBACKUP2_E_BAD_VERSION && !ConnectionEnded(session);
        return Failed(connected, refused ? kBackupFailureDeviceRefused : kBackupFailureConnectionLost);
    }
    session.backup.reset(backup);
    m_stop.Heard();
    if (const int stopped = Stopped()) return stopped;
    return ExchangeVersions(session);
}

// The protocol versions offered in a "Hello", through the public calls: the library's own
// exchange (1.3.0) frees its message twice when the send fails.
int CBackupEngine::ExchangeVersions(Session& session)
{
    const PlistNodePtr hello(plist_new_dict());
    plist_t versions = plist_new_array();
    for (const double version : kProtocolVersions) plist_array_append_item(versions, plist_new_real(version));
    plist_dict_set_item(hello.get(), "SupportedProtocolVersions", versions);
    int status = mobilebackup2_send_message(session.backup.get(), "Hello", hello.get());
    DeviceMessage answer;
    if (status == MOBILEBACKUP2_E_SUCCESS) {
        answer = Receive(session);
        status = answer.stopped ? kConnectionEnded : answer.status;
    }
    if (const int stopped = Stopped()) return stopped;
    bool refused = false;
    if (status == MOBILEBACKUP2_E_SUCCESS) status = HelloAnswer(answer.name, answer.body.get(), refused);
    if (status == MOBILEBACKUP2_E_SUCCESS) return 0;
    WriteLogLineA("[Tessaly]: Could not perform backup protocol version exchange, error code %d\n", status);
    return Failed(status, refused ? kBackupFailureDeviceRefused : kBackupFailureConnectionLost);
}

CBackupEngine::DeviceMessage CBackupEngine::Receive(const Session& session)
{
    DeviceMessage received;
    const CDeviceWait waiting(m_stop.Silence());
    const SocketState state = WaitForDevice(session.backupSocket, m_stop, kQuietTurnMs);
    // Checked after the wait as well: what the device sends after the call was told to end
    // is not taken.
    if (m_stop.Stopping()) {
        received.stopped = true;
        return received;
    }
    if (state == SocketState::kClosed) {
        received.status = MOBILEBACKUP2_E_MUX_ERROR;
        return received;
    }
    if (state == SocketState::kQuiet) {
        received.status = MOBILEBACKUP2_E_RECEIVE_TIMEOUT;
        return received;
    }
    // The device speaks: what it began is bounded again.
    SetOwnerWait(false);
    plist_t rawMessage = nullptr;
    char* rawName = nullptr;
    received.status = mobilebackup2_receive_message(session.backup.get(), &rawMessage, &rawName);
    received.body.reset(rawMessage);
    const std::unique_ptr<char, MallocFree> owned(rawName);
    // A receive the call's end cut short (the device began a message and fell silent).
    if (received.status != MOBILEBACKUP2_E_SUCCESS && m_stop.Stopping()) {
        received.stopped = true;
        return received;
    }
    received.name = rawName ? rawName : "";
    if (received.status == MOBILEBACKUP2_E_SUCCESS) m_stop.Heard();
    // A connection found closed after nothing came is lost, as an unplug leaves it.
    if (received.Idle() && !ConnectionStands(session.backupSocket)) received.status = MOBILEBACKUP2_E_MUX_ERROR;
    return received;
}

void CBackupEngine::EvaluateResult(plist_t message, int& result)
{
    plist_t dict = Item(message, 1);
    if (!dict || plist_get_node_type(dict) != PLIST_DICT) return;
    plist_t codeNode = plist_dict_get_item(dict, "ErrorCode");
    uint64_t code = 0;
    if (codeNode && plist_get_node_type(codeNode) == PLIST_UINT) {
        plist_get_uint_val(codeNode, &code);
        result = -static_cast<int>(code);
    }
    if (code != 0) {
        m_failure = kBackupFailureDeviceRefused;
        plist_t description = plist_dict_get_item(dict, "ErrorDescription");
        const char* text = nullptr;
        if (description && plist_get_node_type(description) == PLIST_STRING)
            text = plist_get_string_ptr(description, nullptr);
        if (text)
            WriteLogLineA("[Tessaly]: ErrorCode %d: %s\n", result, text);
        else
            WriteLogLineA("[Tessaly]: ErrorCode %d: (Unknown)\n", result);
        if (result == kBackupNoSpace && !m_stop.Cancelled()) m_requiredSizeMb = ParseRequiredBackupSize(text);
        return;
    }
    plist_t content = plist_dict_get_item(dict, "Content");
    if (content && plist_get_node_type(content) == PLIST_STRING)
        WriteLogLineA("[Tessaly]: Content: %s\n", plist_get_string_ptr(content, nullptr));
}

int CBackupEngine::RunMessageLoop(Session& session, HWND window, const std::string& root, bool& diskFull)
{
    CBackupTransfer transfer(session.backup.get(), session.backupSocket, root, session.udid, m_stop, m_removalHook);
    const std::string folder = root + "/" + session.udid;
    int result = 0;
    int emptyTurns = 0;
    double lastOverall = 0;
    float lastListing = 0;
    uint64_t listingTotal = 0;
    uint64_t listed = 0;
    for (;;) {
        const DeviceMessage received = Receive(session);
        const PlistNodePtr& message = received.body;
        const std::string& name = received.name;
        if (received.stopped) break;
        if (received.Idle()) {
            // A device waiting for its owner (to be unlocked) says nothing for a long time.
            WriteLogLineA("[Tessaly]: Device is not ready yet. Going to try again in 2 seconds...\n");
            if (++emptyTurns == kEmptyTurnsBeforeNotice) PostMessage(window, WM_DEVICE_NOT_READY, 0, 6);
            continue;
        }
        if (received.status != MOBILEBACKUP2_E_SUCCESS) {
            // The connection is gone: unplugged or broken.
            result = Failed(received.status, kBackupFailureConnectionLost);
            break;
        }
        bool moved = false;
        if (name == "DLMessageProcessMessage") {
            EvaluateResult(message.get(), result);
            break;
        }
        if (name == "DLMessageDisconnect") break;
        if (name == "DLMessagePurgeDiskSpace") {
            plist_t bytes = Item(message.get(), 1);
            if (bytes && plist_get_node_type(bytes) == PLIST_UINT) {
                uint64_t count = 0;
                plist_get_uint_val(bytes, &count);
                result = kBackupNoSpace;
                if (!m_stop.Cancelled()) m_requiredSizeMb = count >> 20;
            }
            break;
        }
        if (name == "DLMessageDownloadFiles" || name == "DLMessageMoveFiles" || name == "DLMessageMoveItems" ||
            name == "DLMessageRemoveFiles" || name == "DLMessageRemoveItems")
            ReadOverallProgress(message.get(), 3);
        else if (name == "DLMessageUploadFiles")
            ReadOverallProgress(message.get(), 2);
        if (name == "DLContentsOfDirectory") {
            transfer.ResetReceivedFiles();
            transfer.Handle(name, message.get());
            if (listingTotal == 0) {
                const int subfolders = CountSubfolders(folder);
                listingTotal = subfolders > 0 ? subfolders + 1 : 0;
                listed = 0;
            }
            if (listingTotal > 0) {
                const float value = static_cast<float>(static_cast<float>(listed * 100.0 / listingTotal) * 0.95);
                ++listed;
                if (value - lastListing > 1.0f) {
                    lastListing = value;
                    Report(value, 1);
                }
            }
        } else {
            transfer.Handle(name, message.get());
            if (transfer.DiskFull()) {
                // The device was told; a backup with a file missing is none.
                diskFull = true;
                result = kBackupNoSpace;
                break;
            }
            moved = name == "DLMessageMoveFiles" || name == "DLMessageMoveItems";
            if (name == "DLMessageDownloadFiles") {
                listingTotal = 0;
                lastListing = 0;
            }
        }
        if (moved) {
            if (transfer.ReceivedFiles() > 0)
                Report(std::min(100.0f, static_cast<float>(transfer.MovedItems() * 100.0 / transfer.ReceivedFiles())), 2);
        } else {
            const double overall = theOverallProgress;
            if (overall > 0 && overall < 100 && overall >= lastOverall + 1.0) {
                lastOverall = overall;
                Report(static_cast<float>(overall * 0.9 + 5), 0);
            }
        }
        if (m_stop.Stopping()) break;
    }
    return result;
}

int CBackupEngine::Backup(HWND window, const char* root, const std::string& udid, bool& willEncrypt)
{
    const CCallScope call(m_stop);
    if (const int stopped = Begin()) return stopped;
    const std::string rootPath = root ? root : "";
    CBackupStallWatch stallWatch;
    stallWatch.Start(window, Utf8ToWide(rootPath).c_str());
    theOverallProgress = 0;

    Session session(m_stop);
    const int opened = OpenSession(session, true, udid);
    if (opened != 0) return opened;
    const std::string folder = rootPath + "/" + session.udid;
    MakeDirectoryWithParents(folder);

    Report(3, 0);
    bool encrypting = false;
    {
        const CDeviceWait waiting(m_stop.Silence());
        if (const int read = ReadWillEncrypt(session.lockdown.get(), encrypting)) return LockdownFailed(read, session);
        m_stop.Heard();
    }
    if (encrypting) {
        willEncrypt = true;
        return 0;
    }

    Report(4, 0);
    PendingInfoPlist info(folder);
    PlistNodePtr infoPlist;
    {
        const CDeviceWait waiting(m_stop.Silence());
        if (const int built = BuildInfoPlist(session.udid, session.lockdown.get(), infoPlist))
            return LockdownFailed(built, session);
        m_stop.Heard();
    }
    if (!info.Write(infoPlist.get())) WriteLogLineA("[Tessaly]: Could not write Info.plist\n");
    // An earlier backup's "Status.plist" says "finished" as well: only this backup's counts.
    const StatusStamp earlierStatus = ReadStatusStamp(rootPath, session.udid);
    if (const int stopped = Stopped()) return stopped;
    {
        const CDeviceWait waiting(m_stop.Silence());
        const int requested = mobilebackup2_send_request(session.backup.get(), "Backup", session.udid.c_str(),
                                                         session.udid.c_str(), nullptr);
        if (requested != MOBILEBACKUP2_E_SUCCESS) {
            if (const int stopped = Stopped()) return stopped;
            WriteLogLineA("[Tessaly]: Could not start backup process, error code %d\n", requested);
            return Failed(requested, kBackupFailureConnectionLost);
        }
        Report(5, 0);
        // Freed while held: a removal heard meanwhile ends its last exchange too.
        session.lockdown.reset();
        m_stop.Release(session.lockdownSocket);
        session.lockdownSocket = -1;
    }

    bool diskFull = false;
    int result = 0;
    {
        // Until the device's first message: it begins once its owner has unlocked it.
        const OwnerWait firstMessage(*this);
        result = RunMessageLoop(session, window, rootPath, diskFull);
    }
    if (diskFull) {
        m_requiredSizeMb = 0;
        WriteLogLineA("Backup Failed (Error Code %d).\n", result);
        return result;
    }
    if (IsBackupFinished(rootPath, session.udid, earlierStatus)) {
        if (!info.Place()) WriteLogLineA("[Tessaly]: Could not put Info.plist in place\n");
        WriteLogLineA("Backup Successful.\n");
        return result;
    }
    if (const int stopped = Stopped()) {
        if (stopped == kBackupCancelled) WriteLogLineA("Backup Aborted.\n");
        return stopped;
    }
    // Only a finished snapshot is a backup: any other end is a failure.
    const int failure = result != 0 ? result : Failed(kBackupNotFinished, kBackupFailureUnfinished);
    WriteLogLineA("Backup Failed (Error Code %d).\n", failure);
    return failure;
}

int CBackupEngine::DisableEncryption(const wchar_t* password, const std::string& udid)
{
    return ChangePassword(password ? password : L"", nullptr, udid);
}

int CBackupEngine::EnableEncryption(const wchar_t* password, const std::string& udid)
{
    return ChangePassword(nullptr, password ? password : L"", udid);
}

int CBackupEngine::ReadEncryption(const std::string& udid, bool& encrypting)
{
    const CCallScope call(m_stop);
    if (const int stopped = Begin()) return stopped;
    Session session(m_stop);
    const int opened = OpenSession(session, false, udid);
    if (opened != 0) return opened;
    bool will = false;
    {
        const CDeviceWait waiting(m_stop.Silence());
        if (const int read = ReadWillEncrypt(session.lockdown.get(), will)) return LockdownFailed(read, session);
        m_stop.Heard();
    }
    if (const int stopped = Stopped()) return stopped;
    encrypting = will;
    return 0;
}

int CBackupEngine::ChangePassword(const wchar_t* oldPassword, const wchar_t* newPassword, const std::string& udid)
{
    const CCallScope call(m_stop);
    if (const int stopped = Begin()) return stopped;
    Session session(m_stop);
    const int opened = OpenSession(session, false, udid);
    if (opened != 0) return opened;
    // Switching on what is on already: the device says so, and a new password over the one
    // it has would be refused. Its switch-off never happened (or was undone elsewhere).
    if (newPassword && !oldPassword) {
        const CDeviceWait waiting(m_stop.Silence());
        bool encrypting = false;
        if (const int read = ReadWillEncrypt(session.lockdown.get(), encrypting)) return LockdownFailed(read, session);
        m_stop.Heard();
        if (encrypting) return kBackupEncryptionWasOn;
    }
    if (const int stopped = Stopped()) return stopped;

    PlistNodePtr options(plist_new_dict());
    plist_dict_set_item(options.get(), "TargetIdentifier", plist_new_string(session.udid.c_str()));
    if (oldPassword) SetSecretString(options.get(), "OldPassword", oldPassword);
    if (newPassword) SetSecretString(options.get(), "NewPassword", newPassword);
    {
        const CDeviceWait waiting(m_stop.Silence());
        const int sent = mobilebackup2_send_message(session.backup.get(), "ChangePassword", options.get());
        WipeSecretStrings(options.get());
        options.reset();
        if (sent != MOBILEBACKUP2_E_SUCCESS) {
            if (const int stopped = Stopped()) return stopped;
            return Failed(sent, kBackupFailureConnectionLost);
        }
        session.lockdown.reset();
        m_stop.Release(session.lockdownSocket);
        session.lockdownSocket = -1;
    }

    int result = 0;
    // The device may ask its owner for the passcode first.
    const OwnerWait answer(*this);
    for (;;) {
        // A device that waits for its passcode says nothing for as long as it waits; without
        // its answer the switch may or may not have happened.
        const DeviceMessage received = Receive(session);
        const PlistNodePtr& message = received.body;
        const std::string& name = received.name;
        if (received.stopped) return Stopped();
        if (received.Idle()) continue;
        if (received.status != MOBILEBACKUP2_E_SUCCESS) {
            if (const int stopped = Stopped()) return stopped;
            return Failed(received.status, kBackupFailureConnectionLost);
        }
        if (name == "DLMessageProcessMessage") {
            EvaluateResult(message.get(), result);
            break;
        }
        if (name == "DLMessageDisconnect") break;
    }
    return result;
}
