/*
 * Runs a fake usbmuxd daemon on a Unix socket. One thread accepts clients, and each client gets
 * its own thread that reads 16-byte little-endian headers with property-list payloads and answers
 * through Dispatch. Listen turns a connection into a channel for Attached and Detached
 * announcements. Connect hands the connection to the handler the device gives for the port.
 * Devices, pair records, descriptors and the answer hold all live under m_mutex, which also keeps
 * announcements in order. Finished client threads are joined by the accept loop, and the rest by
 * the destructor.
 */
#include "device/tests/fakedevice/fake_usbmuxd.h"

#include <arpa/inet.h>
#include <endian.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kMaxPacketBytes = 1 << 20;
constexpr uint32_t kProtocolPlist = 1;
constexpr uint32_t kMessagePlist = 8;
constexpr const char* kSystemBuid = "00000000-1111-2222-3333-444444444444";

// Values carried in the Number field of a Result message.
enum : uint32_t { kResultOk = 0, kResultBadCommand = 1, kResultBadDevice = 2, kResultConnectionRefused = 3 };

struct PacketHeader {
    uint32_t length;
    uint32_t version;
    uint32_t message;
    uint32_t tag;
};

PlistPtr ResultMessage(uint32_t number)
{
    PlistPtr message(plist_new_dict());
    plist_dict_set_item(message.get(), "MessageType", plist_new_string("Result"));
    plist_dict_set_item(message.get(), "Number", plist_new_uint(number));
    return message;
}

}  // namespace

FakeUsbmuxd::FakeUsbmuxd(std::string socketPath) : m_path(std::move(socketPath))
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path too long for sun_path, or a failed socket, bind or listen, leaves no accept thread
    // running.
    if (m_path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
    // Removes a leftover socket file so that bind can succeed.
    unlink(m_path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // A full queue refuses a connection, which a client takes for a device gone: room for
    // tests that run many devices at once.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, SOMAXCONN) != 0) {
        close(fd);
        return;
    }
    m_listenFd = fd;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

FakeUsbmuxd::~FakeUsbmuxd()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so a client waiting in Dispatch sees it when woken just after.
        m_stopping = true;
    }
    m_holdEnds.notify_all();
    // Shutting the listening socket down makes a blocked accept4 fail, which ends the accept loop.
    if (m_listenFd >= 0) shutdown(m_listenFd, SHUT_RDWR);
    if (m_acceptThread.joinable()) m_acceptThread.join();
    // The accept loop is over: every client's thread is in the map.
    std::map<uint64_t, std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        // Shutting the client sockets down unblocks reads on those connections, so the joins below
        // can return.
        for (int fd : m_clientFds) shutdown(fd, SHUT_RDWR);
        threads.swap(m_clientThreads);
    }
    for (auto& [client, thread] : threads) thread.join();
    if (m_listenFd >= 0) {
        close(m_listenFd);
        unlink(m_path.c_str());
    }
}

void FakeUsbmuxd::AcceptLoop()
{
    // Threads start outside m_mutex: every client waits on it, and a start can take long on a
    // busy machine.
    for (uint64_t client = 0; !m_stopping; ++client) {
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        ++m_clientsAccepted;
        std::vector<std::thread> ended;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                close(fd);
                return;
            }
            m_clientFds.insert(fd);
            // Threads of clients that ended are collected under the lock but joined outside it,
            // before the new thread starts.
            ended = TakeEndedClientsLocked();
        }
        for (std::thread& thread : ended) thread.join();
        std::thread thread([this, fd, client] { ServeClient(fd, client); });
        std::lock_guard lock(m_mutex);
        m_clientThreads.emplace(client, std::move(thread));
    }
}

std::vector<std::thread> FakeUsbmuxd::TakeEndedClientsLocked()
{
    std::vector<std::thread> ended;
    for (auto client = m_endedClients.begin(); client != m_endedClients.end();) {
        const auto found = m_clientThreads.find(*client);
        if (found == m_clientThreads.end()) {
            ++client;  // ended before its thread was stored
            continue;
        }
        ended.push_back(std::move(found->second));
        m_clientThreads.erase(found);
        client = m_endedClients.erase(client);
    }
    return ended;
}

void FakeUsbmuxd::ServeClient(int fd, uint64_t client)
{
    FakeStream stream(fd);
    // Forget's destructor runs on every return, before the stream's destructor closes the
    // descriptor. It removes the descriptor from every set and marks the client ended so the
    // accept loop can reap its thread.
    struct Forget {
        FakeUsbmuxd& mux;
        int fd;
        uint64_t client;
        ~Forget()
        {
            std::lock_guard lock(mux.m_mutex);
            mux.m_clientFds.erase(fd);
            mux.m_listenerFds.erase(fd);
            for (auto& entry : mux.m_deviceFds) entry.second.erase(fd);
            mux.m_endedClients.insert(client);
        }
    } forget{*this, fd, client};

    for (;;) {
        PacketHeader header;
        if (!stream.ReadExact(&header, sizeof header)) return;
        const uint32_t length = le32toh(header.length);
        // A length below the header size or above 1 MiB, a non-plist message type, an unparsable
        // payload or a non-dictionary each end the connection.
        if (length < kHeaderBytes || length > kMaxPacketBytes) return;
        if (le32toh(header.message) != kMessagePlist) return;
        std::string payload(length - kHeaderBytes, '\0');
        if (!stream.ReadExact(payload.data(), payload.size())) return;
        PlistPtr message = PlistFromBytes(payload);
        if (!message || plist_get_node_type(message.get()) != PLIST_DICT) return;
        bool handedOver = false;
        // After Listen or Connect the stream has been served to its end, so the loop stops. A
        // failed send also stops it.
        if (!Dispatch(stream, message.get(), le32toh(header.tag), handedOver) || handedOver) return;
    }
}

bool FakeUsbmuxd::Send(FakeStream& stream, plist_t message, uint32_t tag)
{
    const std::string xml = PlistToXml(message);
    // The length counts the header too: 300 bytes of XML give 316.
    PacketHeader header{htole32(static_cast<uint32_t>(kHeaderBytes + xml.size())), htole32(kProtocolPlist),
                        htole32(kMessagePlist), htole32(tag)};
    std::string packet(reinterpret_cast<const char*>(&header), sizeof header);
    packet += xml;
    return stream.WriteAll(packet.data(), packet.size());
}

void FakeUsbmuxd::SendToListeners(plist_t message)
{
    // Caller holds m_mutex, which keeps announcements whole and in order.
    for (int fd : m_listenerFds) {
        // Writes through a duplicate descriptor, which the borrowed stream closes when destroyed,
        // so the listener's own descriptor stays open.
        FakeStream borrowed(dup(fd));
        Send(borrowed, message, 0);
    }
}

PlistPtr FakeUsbmuxd::AttachedMessage(uint32_t deviceId, const FakeDevice& device) const
{
    plist_t properties = plist_new_dict();
    plist_dict_set_item(properties, "DeviceID", plist_new_uint(deviceId));
    plist_dict_set_item(properties, "SerialNumber", plist_new_string(device.Udid().c_str()));
    if (device.IsNetwork()) {
        const unsigned char address[16] = {16, AF_INET, 0, 0, 192, 168, 0, 2};
        plist_dict_set_item(properties, "ConnectionType", plist_new_string("Network"));
        plist_dict_set_item(properties, "EscapedFullServiceName",
                            plist_new_string("00:11:22:33:44:55@fe80::1._apple-mobdev2._tcp.local."));
        plist_dict_set_item(properties, "NetworkAddress",
                            plist_new_data(reinterpret_cast<const char*>(address), sizeof address));
    } else {
        plist_dict_set_item(properties, "ConnectionType", plist_new_string("USB"));
        plist_dict_set_item(properties, "ConnectionSpeed", plist_new_uint(480000000));
        plist_dict_set_item(properties, "LocationID", plist_new_uint(0x14100000 + deviceId));
        plist_dict_set_item(properties, "ProductID", plist_new_uint(0x12a8));
    }
    PlistPtr message(plist_new_dict());
    plist_dict_set_item(message.get(), "MessageType", plist_new_string("Attached"));
    plist_dict_set_item(message.get(), "DeviceID", plist_new_uint(deviceId));
    plist_dict_set_item(message.get(), "Properties", properties);
    return message;
}

void FakeUsbmuxd::HoldAnswersFrom(uint64_t ordinal)
{
    std::lock_guard lock(m_mutex);
    m_holdFrom = ordinal;
}

void FakeUsbmuxd::ReleaseAnswers()
{
    {
        std::lock_guard lock(m_mutex);
        m_holdFrom = UINT64_MAX;
    }
    m_holdEnds.notify_all();
}

bool FakeUsbmuxd::Dispatch(FakeStream& stream, plist_t message, uint32_t tag, bool& handedOver)
{
    {
        std::unique_lock lock(m_mutex);
        const uint64_t ordinal = m_requestsRead++;
        // Request ordinals count from 0 across all clients. After HoldAnswersFrom(2), requests 0
        // and 1 are answered, and request 2 and later wait until ReleaseAnswers or shutdown.
        m_holdEnds.wait(lock, [&] { return ordinal < m_holdFrom || m_stopping; });
    }
    const std::string type = PlistString(message, "MessageType");
    // With m_knowsListDevices false, ListDevices gets the bad-command result.
    if (type == "ListDevices" && !m_knowsListDevices) return Send(stream, ResultMessage(kResultBadCommand).get(), tag);
    if (type == "ListDevices") {
        PlistPtr reply(plist_new_dict());
        plist_t list = plist_new_array();
        plist_dict_set_item(reply.get(), "DeviceList", list);
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [id, device] : m_devices)
                plist_array_append_item(list, AttachedMessage(id, *device).release());
        }
        return Send(stream, reply.get(), tag);
    }
    if (type == "Listen") {
        handedOver = true;
        ServeListener(stream, tag);
        return true;
    }
    if (type == "Connect") {
        handedOver = true;
        ServeConnect(stream, message, tag);
        return true;
    }
    if (type == "ReadBUID") {
        PlistPtr reply(plist_new_dict());
        plist_dict_set_item(reply.get(), "BUID", plist_new_string(kSystemBuid));
        return Send(stream, reply.get(), tag);
    }
    if (type == "ReadPairRecord") {
        std::string record;
        {
            std::lock_guard lock(m_mutex);
            auto found = m_pairRecords.find(PlistString(message, "PairRecordID"));
            if (found != m_pairRecords.end()) record = found->second;
        }
        // An empty stored record counts as absent.
        if (record.empty()) return Send(stream, ResultMessage(kResultBadDevice).get(), tag);
        PlistPtr reply(plist_new_dict());
        plist_dict_set_item(reply.get(), "PairRecordData", PlistNewData(record));
        return Send(stream, reply.get(), tag);
    }
    if (type == "SavePairRecord") {
        StorePairRecord(PlistString(message, "PairRecordID"), PlistData(message, "PairRecordData"));
        return Send(stream, ResultMessage(kResultOk).get(), tag);
    }
    if (type == "DeletePairRecord") {
        {
            std::lock_guard lock(m_mutex);
            m_pairRecords.erase(PlistString(message, "PairRecordID"));
        }
        return Send(stream, ResultMessage(kResultOk).get(), tag);
    }
    // Unknown message types get the bad-device result.
    return Send(stream, ResultMessage(kResultBadDevice).get(), tag);
}

void FakeUsbmuxd::ServeListener(FakeStream& stream, uint32_t tag)
{
    {
        std::lock_guard lock(m_mutex);
        // The Result, the current devices and the registration all happen under one lock. An
        // Attach or Detach in between is therefore neither missed nor sent twice. Attached
        // messages carry tag 0.
        if (!Send(stream, ResultMessage(kResultOk).get(), tag)) return;
        for (const auto& [id, device] : m_devices) Send(stream, AttachedMessage(id, *device).get(), 0);
        m_listenerFds.insert(stream.Fd());
    }
    char ignored[64];
    // Reads and discards until the client closes or the socket is shut down, keeping the listener
    // registered meanwhile.
    while (recv(stream.Fd(), ignored, sizeof ignored, 0) > 0) {
    }
}

void FakeUsbmuxd::ServeConnect(FakeStream& stream, plist_t message, uint32_t tag)
{
    const auto deviceId = static_cast<uint32_t>(PlistUint(message, "DeviceID", 0));
    // PortNumber arrives in network byte order: on a little-endian host, a field of 0x3412 becomes
    // port 0x1234.
    const auto port = ntohs(static_cast<uint16_t>(PlistUint(message, "PortNumber", 0)));
    std::shared_ptr<FakeDevice> device;
    FakeServiceHandler handler;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_devices.find(deviceId);
        // A cut device stays listed but answers a new Connect as an unknown device.
        if (found != m_devices.end() && !m_cutDevices.contains(deviceId)) {
            device = found->second;
            handler = device->ClaimPort(port);
            // The connection is recorded only when a handler exists, so cutting the device shuts
            // it down.
            if (handler) m_deviceFds[deviceId].insert(stream.Fd());
        }
    }
    if (!device) {
        Send(stream, ResultMessage(kResultBadDevice).get(), tag);
        return;
    }
    if (!handler) {
        Send(stream, ResultMessage(kResultConnectionRefused).get(), tag);
        return;
    }
    // The handler keeps the connection until it returns, and then the client thread ends.
    if (Send(stream, ResultMessage(kResultOk).get(), tag)) handler(stream);
}

uint32_t FakeUsbmuxd::Attach(std::shared_ptr<FakeDevice> device)
{
    std::lock_guard lock(m_mutex);
    // Ids only grow, so a number is never reused. The device is added and announced under the same
    // lock.
    const uint32_t id = m_nextDeviceId++;
    m_devices[id] = device;
    SendToListeners(AttachedMessage(id, *device).get());
    return id;
}

void FakeUsbmuxd::Detach(uint32_t deviceId)
{
    std::lock_guard lock(m_mutex);
    if (!m_devices.contains(deviceId)) return;
    // Connections are cut first, then the removal is announced.
    CutConnectionsLocked(deviceId);
    AnnounceDetachLocked(deviceId);
}

void FakeUsbmuxd::CutConnections(uint32_t deviceId)
{
    std::lock_guard lock(m_mutex);
    CutConnectionsLocked(deviceId);
}

void FakeUsbmuxd::AnnounceDetach(uint32_t deviceId)
{
    std::lock_guard lock(m_mutex);
    AnnounceDetachLocked(deviceId);
}

void FakeUsbmuxd::CutConnectionsLocked(uint32_t deviceId)
{
    for (int fd : m_deviceFds[deviceId]) shutdown(fd, SHUT_RDWR);
    m_deviceFds.erase(deviceId);
    // Only attached devices are marked, and the mark refuses new connections until the detach is
    // announced.
    if (m_devices.contains(deviceId)) m_cutDevices.insert(deviceId);
}

void FakeUsbmuxd::AnnounceDetachLocked(uint32_t deviceId)
{
    // A device already removed sends nothing, so Detached goes out at most once per id.
    if (!m_devices.erase(deviceId)) return;
    m_cutDevices.erase(deviceId);
    PlistPtr message(plist_new_dict());
    plist_dict_set_item(message.get(), "MessageType", plist_new_string("Detached"));
    plist_dict_set_item(message.get(), "DeviceID", plist_new_uint(deviceId));
    SendToListeners(message.get());
}

void FakeUsbmuxd::StorePairRecord(const std::string& udid, const std::string& record)
{
    std::lock_guard lock(m_mutex);
    m_pairRecords[udid] = record;
}

bool FakeUsbmuxd::HasPairRecord(const std::string& udid) const
{
    std::lock_guard lock(m_mutex);
    return m_pairRecords.count(udid) != 0;
}

uint32_t FakeUsbmuxd::AttachTrusted(std::shared_ptr<FakeDevice> device)
{
    // The record is stored before the Attached announcement, so a client that reacts to the
    // announcement finds it.
    StorePairRecord(device->Udid(), device->TrustNewHost());
    return Attach(std::move(device));
}
