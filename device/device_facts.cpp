#include "device/device_facts.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/idevice/imobile_handles.h"
#include "foundation/diagnostics/log.h"

namespace {

constexpr size_t kUdidBufferBytes = 50;
constexpr size_t kLongUdidLength = 40;
constexpr const char* kDiskUsageDomain = "com.apple.disk_usage";

// The caller's watch on the device's silence, when there is one: each answer of the device
// counts its silence anew.
class Silence {
public:
    explicit Silence(CSilenceWatch* watch) : m_watch(watch) {}
    CSilenceWatch* Watch() const { return m_watch; }
    // Whether the silence cut the read: the device would answer what is left no more.
    bool Cut() const { return m_watch && m_watch->Silenced(); }
    // Hands the lockdown code on; a value or an error the device named is its answer.
    int Heard(int code) const
    {
        const bool named = code <= LOCKDOWN_E_INVALID_RESPONSE && code >= LOCKDOWN_E_MC_CHALLENGE_REQUIRED;
        const bool answered = code == LOCKDOWN_E_SUCCESS || named;
        if (m_watch && answered) m_watch->Heard();
        return code;
    }

private:
    CSilenceWatch* const m_watch;
};

char* EmptyText()
{
    return static_cast<char*>(std::calloc(1, 1));
}

// The string value of key, malloc'ed; null when the device gave none.
char* ReadStringValue(lockdownd_client_t client, const char* key, const Silence& silence)
{
    plist_t node = nullptr;
    if (silence.Heard(lockdownd_get_value(client, nullptr, key, &node)) != LOCKDOWN_E_SUCCESS || !node) return nullptr;
    PlistNodePtr owned(node);
    char* value = nullptr;
    if (plist_get_node_type(node) == PLIST_STRING) plist_get_string_val(node, &value);
    return value;
}

bool ReadUintValue(lockdownd_client_t client, const char* domain, const char* key, uint64_t& value,
                   const Silence& silence)
{
    plist_t node = nullptr;
    if (silence.Heard(lockdownd_get_value(client, domain, key, &node)) != LOCKDOWN_E_SUCCESS || !node) return false;
    PlistNodePtr owned(node);
    if (plist_get_node_type(node) != PLIST_UINT) return false;
    plist_get_uint_val(node, &value);
    return true;
}

void StoreText(char*& field, char* value)
{
    if (!value) return;
    std::free(field);
    field = value;
}

bool NeedsPairing(int code)
{
    return code == LOCKDOWN_E_INVALID_HOST_ID || code == LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING ||
           code == LOCKDOWN_E_PASSWORD_PROTECTED || code == LOCKDOWN_E_INVALID_CONF;
}

// Asks the device to pair and gives the code that tells the caller what the user must do;
// 0 when not even a plain lockdown client opens.
int RequestPairing(idevice_t device, int handshakeCode, const std::string& udid, const Silence& silence)
{
    lockdownd_client_t plain = nullptr;
    if (silence.Heard(lockdownd_client_new(device, &plain, nullptr)) != LOCKDOWN_E_SUCCESS) return kDeviceFactsOk;
    LockdownClientPtr owned(plain);
    silence.Heard(lockdownd_pair(plain, nullptr));
    if (handshakeCode == LOCKDOWN_E_INVALID_CONF && udid.size() != kLongUdidLength) return kDeviceFactsInvalidConfig;
    return kDeviceFactsTrustPending;
}

uint64_t UsedDataSize(idevice_t device, const Silence& silence)
{
    lockdownd_client_t client = nullptr;
    if (silence.Heard(lockdownd_client_new_with_handshake(device, &client, "ideviceinfo")) != LOCKDOWN_E_SUCCESS)
        return 0;
    LockdownClientPtr owned(client);
    uint64_t capacity = 0;
    uint64_t available = 0;
    if (!ReadUintValue(client, kDiskUsageDomain, "TotalDataCapacity", capacity, silence)) return 0;
    ReadUintValue(client, kDiskUsageDomain, "TotalDataAvailable", available, silence);
    if (capacity <= available) return 0;
    const uint64_t used = RescaleUsedSize(capacity - available);
    WriteLogLine(L"[Device]:size=%llu\r\n", static_cast<unsigned long long>(used));
    return used;
}

}  // namespace

void DeviceFactsDeleter::operator()(DeviceFacts* facts) const
{
    if (!facts) return;
    std::free(facts->deviceName);
    std::free(facts->uniqueDeviceId);
    std::free(facts->productType);
    std::free(facts->serialNumber);
    std::free(facts->productVersion);
    delete facts;
}

uint64_t RescaleUsedSize(uint64_t used)
{
    struct Unit {
        uint64_t decimal;
        double binary;
    };
    static constexpr Unit kUnits[] = {{1000000000ULL, 1073741824.0}, {1000000ULL, 1048576.0}, {1000ULL, 1024.0}};
    for (const Unit& unit : kUnits) {
        if (used > unit.decimal) {
            // The quotient is single precision on purpose: sizes match what users saw before.
            const float quotient = static_cast<float>(static_cast<double>(used)) / static_cast<float>(unit.decimal);
            return static_cast<uint64_t>(static_cast<double>(quotient) * unit.binary);
        }
    }
    return used;
}

namespace {

DeviceFacts* ReadFacts(int& resultCode, const Silence& silence)
{
    // Every step asks usbmuxd or the device; the goodbyes of the clients freed on the way out
    // as well.
    const CDeviceWait waiting(silence.Watch());
    char** list = nullptr;
    int count = 0;
    if (idevice_get_device_list(&list, &count) != IDEVICE_E_SUCCESS || count <= 0 || !list) {
        if (list) idevice_device_list_free(list);
        return nullptr;
    }
    char udidBuffer[kUdidBufferBytes] = {};
    std::strncpy(udidBuffer, list[0], sizeof udidBuffer - 1);
    idevice_device_list_free(list);
    if (count > 1) return nullptr;
    const std::string udid = udidBuffer;

    idevice_t rawDevice = nullptr;
    if (idevice_new(&rawDevice, udid.c_str()) != IDEVICE_E_SUCCESS) return nullptr;
    IDevicePtr device(rawDevice);

    // Each step that opens a connection is skipped once the silence was heard: the device
    // would answer it no more than the last.
    if (silence.Cut()) return nullptr;
    lockdownd_client_t rawClient = nullptr;
    const int handshake = silence.Heard(lockdownd_client_new_with_handshake(device.get(), &rawClient, nullptr));
    if (handshake != LOCKDOWN_E_SUCCESS) {
        DebugTrace(L"[连接设备失败]:错误码=%d\r\n", handshake);
        if (NeedsPairing(handshake) && !silence.Cut())
            resultCode = RequestPairing(device.get(), handshake, udid, silence);
        return nullptr;
    }
    LockdownClientPtr client(rawClient);

    DeviceFactsPtr facts(new DeviceFacts);
    for (char** field : {&facts->deviceName, &facts->uniqueDeviceId, &facts->productType, &facts->serialNumber,
                         &facts->productVersion})
        *field = EmptyText();
    char* udidValue = ReadStringValue(client.get(), "UniqueDeviceID", silence);
    if (!udidValue) return facts.release();
    StoreText(facts->uniqueDeviceId, udidValue);
    StoreText(facts->deviceName, ReadStringValue(client.get(), "DeviceName", silence));
    StoreText(facts->productType, ReadStringValue(client.get(), "ProductType", silence));
    StoreText(facts->serialNumber, ReadStringValue(client.get(), "SerialNumber", silence));
    StoreText(facts->productVersion, ReadStringValue(client.get(), "ProductVersion", silence));
    if (!silence.Cut()) facts->usedBytes = UsedDataSize(device.get(), silence);
    return facts.release();
}

}  // namespace

DeviceFacts* QueryDeviceFacts(int& resultCode, CSilenceWatch* watch)
{
    resultCode = kDeviceFactsOk;
    const Silence silence(watch);
    DeviceFactsPtr facts(ReadFacts(resultCode, silence));
    // Whatever came back before the silence, a read it cut is no read of the device.
    if (!silence.Cut()) return facts.release();
    resultCode = kDeviceFactsNoAnswer;
    return nullptr;
}
