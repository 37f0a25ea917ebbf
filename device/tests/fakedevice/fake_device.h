// A fake iOS device as libimobiledevice meets it behind the fake usbmuxd: lockdownd with
// values and domains, pairing, sessions in TLS, and the services that a test script offers.
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/tests/test_certs.h"
#include "device/tests/fakedevice/fake_stream.h"
#include "device/tests/fakedevice/plist_value.h"

// How the device answers a pairing request.
enum class FakeTrust {
    AcceptOnPair,       // the user has tapped "Trust": pairing succeeds
    DialogPending,      // the trust question is still on screen
    PasswordProtected,  // the device is locked with a passcode
};

// A service behind StartService: runs on its connection until it returns.
using FakeServiceHandler = std::function<void(FakeStream&)>;

// One message of a device's connections, counted from 0 per connection kind and direction
// over all the device's connections of that kind: a test can break them at any message.
// kBackup: mobilebackup2, raw writes counted as sends; kNotification: the notification proxy.
enum class FakeChannel { kLockdown, kBackup, kNotification };
enum class FakeDirection { kSend, kReceive };
struct FakeMessagePoint {
    FakeChannel channel = FakeChannel::kLockdown;
    FakeDirection direction = FakeDirection::kSend;
    int index = 0;
    // For a message frame about to be sent: writes it whole, or only its first half, at once
    // (a watch that uses it then ends or holds the connection: the frame is not sent again).
    std::function<bool(bool whole)> write = {};
};
// Told of each message at its point (as FakeStream::Watch, which the message or null goes
// with); false ends that connection there. Runs on the device's connection threads.
using FakeMessageWatch = std::function<bool(const FakeMessagePoint& point, plist_t message)>;

struct FakeDeviceProfile {
    std::string udid;
    bool network = false;  // attached over Wi-Fi instead of USB
    FakeTrust trust = FakeTrust::AcceptOnPair;
    PlistPtr values{plist_new_dict()};        // values without a domain
    std::map<std::string, PlistPtr> domains;  // dictionaries of the named domains
    std::map<std::string, FakeServiceHandler> services;
    // Asked first by GetValue (domain and key as requested); a node it returns is the
    // answer and is taken over, null leaves the answer to the values above.
    std::function<plist_t(const std::string& domain, const std::string& key)> liveValue;

    // Sets a value; an empty domain is the main one. Takes ownership of value.
    void SetValue(const std::string& domain, const char* key, plist_t value);
    void RemoveValue(const char* key);
};

// A device with the usual identity values and a disk-usage domain.
FakeDeviceProfile StandardFakeDeviceProfile(const std::string& udid);

class FakeDevice {
public:
    explicit FakeDevice(FakeDeviceProfile profile);
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    const std::string& Udid() const { return m_spec.udid; }
    bool IsNetwork() const { return m_spec.network; }

    // Makes a pairing record for a new host and trusts that host, as a device does after
    // the user accepted it. The record is a binary property list, as usbmuxd keeps it.
    std::string TrustNewHost();
    // Number of pairing requests the device received.
    int PairRequests() const;
    // Watches the messages of the device's lockdown, backup and notification connections
    // opened from now on, counting anew from 0 (those opened before keep their watch); an empty watch ends
    // the watching.
    void SetWatch(FakeMessageWatch watch);

    // Answers lockdown requests on the stream until it ends.
    void ServeLockdown(FakeStream& stream);
    // What serves a connection to port: lockdown, or the service started there (once).
    // Empty when nothing listens on the port.
    FakeServiceHandler ClaimPort(uint16_t port);
    // Number of connections to the device so far, of every kind.
    int ConnectionsClaimed() const;
    // Waits until every connection claimed has ended on the device's side as well, where it
    // may still act on what it read; false when one still runs at the deadline.
    bool WaitForConnectionsToEnd(std::chrono::milliseconds deadline);

private:
    struct Session;
    struct Watching;
    PlistPtr Answer(plist_t request, Session& session);
    PlistPtr AnswerGetValue(plist_t request);
    PlistPtr AnswerPair(plist_t request);
    PlistPtr AnswerStartSession(plist_t request, Session& session);
    PlistPtr AnswerStartService(plist_t request, const Session& session);
    bool IsTrustedHost(const std::string& hostId) const;
    // The stream's watch for a connection of that kind opened now.
    FakeStream::Watch StreamWatch(FakeChannel channel);

    FakeDeviceProfile m_spec;
    EvpKeyPtr m_key;
    X509Ptr m_certificate;
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> m_tls{nullptr, &SSL_CTX_free};

    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_trustedHosts;  // HostID -> root certificate PEM
    std::map<uint16_t, std::string> m_openPorts;        // started, not yet connected
    uint16_t m_nextPort = 49152;
    int m_pairRequests = 0;
    std::shared_ptr<Watching> m_watching;
    int m_connections = 0;
    int m_claimed = 0;
    std::condition_variable m_connectionsEnded;
};
