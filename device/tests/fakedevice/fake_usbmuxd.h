// A usbmuxd stand-in on a UNIX socket of the test. libusbmuxd reaches it through the
// environment variable USBMUXD_SOCKET_ADDRESS ("UNIX:<path>"). It answers the plist
// protocol: device list, listen (with attach and detach announcements), connect to a
// device port, and the pairing-record store with the system BUID.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device/tests/fakedevice/fake_device.h"

class FakeUsbmuxd {
public:
    // Listens on socketPath at once; IsListening tells whether that worked.
    explicit FakeUsbmuxd(std::string socketPath);
    ~FakeUsbmuxd();
    FakeUsbmuxd(const FakeUsbmuxd&) = delete;
    FakeUsbmuxd& operator=(const FakeUsbmuxd&) = delete;

    bool IsListening() const { return m_listenFd >= 0; }
    // The value for USBMUXD_SOCKET_ADDRESS.
    std::string Address() const { return "UNIX:" + m_path; }
    // The connections to the daemon's socket so far. A client that asked something has been
    // counted by the time it has its answer.
    uint64_t ClientsAccepted() const { return m_clientsAccepted; }

    // Plugs a device in and announces it; returns its DeviceID.
    uint32_t Attach(std::shared_ptr<FakeDevice> device);
    // Pulls a device out: announces it and cuts every connection to it.
    void Detach(uint32_t deviceId);
    // The two halves of Detach, for tests that order what the computer hears of an unplug:
    // the device's connections end and new ones are refused while it is still listed, or its
    // removal is announced while the connections it has stay open until they are cut.
    void CutConnections(uint32_t deviceId);
    void AnnounceDetach(uint32_t deviceId);

    // A daemon that answers nothing from its request of that ordinal on (counted as
    // RequestsRead counts): each such request waits, read, until ReleaseAnswers (a busy or
    // hung daemon). The daemon's end ends a hold.
    void HoldAnswersFrom(uint64_t ordinal);
    void ReleaseAnswers();
    // The requests read so far, answered or held.
    uint64_t RequestsRead() const { return m_requestsRead; }
    // A daemon older than the "ListDevices" request answers it as a command it does not know;
    // libusbmuxd then lists devices by listening, for the rest of the process.
    void KnowNoListDevices() { m_knowsListDevices = false; }

    void StorePairRecord(const std::string& udid, const std::string& record);
    bool HasPairRecord(const std::string& udid) const;
    // Attaches device after storing a fresh record of a host it trusts.
    uint32_t AttachTrusted(std::shared_ptr<FakeDevice> device);

private:
    void AcceptLoop();
    void ServeClient(int fd, uint64_t client);
    // Takes the threads of clients that have ended, to be joined without m_mutex.
    std::vector<std::thread> TakeEndedClientsLocked();
    bool Dispatch(FakeStream& stream, plist_t message, uint32_t tag, bool& handedOver);
    bool Send(FakeStream& stream, plist_t message, uint32_t tag);
    void SendToListeners(plist_t message);
    PlistPtr AttachedMessage(uint32_t deviceId, const FakeDevice& device) const;
    void ServeListener(FakeStream& stream, uint32_t tag);
    void ServeConnect(FakeStream& stream, plist_t message, uint32_t tag);
    // Detach's halves under m_mutex.
    void CutConnectionsLocked(uint32_t deviceId);
    void AnnounceDetachLocked(uint32_t deviceId);

    std::string m_path;
    int m_listenFd = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<uint64_t> m_clientsAccepted{0};
    std::atomic<uint64_t> m_requestsRead{0};
    std::atomic<bool> m_knowsListDevices{true};
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    // Each client's thread by its number; joined once it has ended (a test makes thousands of
    // connections), the rest when the daemon goes.
    std::map<uint64_t, std::thread> m_clientThreads;
    std::set<uint64_t> m_endedClients;
    std::set<int> m_clientFds;
    std::set<int> m_listenerFds;
    std::map<uint32_t, std::shared_ptr<FakeDevice>> m_devices;
    std::map<uint32_t, std::set<int>> m_deviceFds;
    std::set<uint32_t> m_cutDevices;  // listed, but refusing connections
    uint64_t m_holdFrom = UINT64_MAX;
    std::condition_variable m_holdEnds;
    std::map<std::string, std::string> m_pairRecords;
    uint32_t m_nextDeviceId = 1;
};
