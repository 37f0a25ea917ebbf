/*
 * Serves the lockdown side of a fake device. Each lockdown connection reads property-list requests
 * in a loop, and Answer dispatches on their "Request" name; the reply is always written before any
 * TLS switch the request asked for. Pairing, through TrustNewHost or an accepted Pair, stores a
 * host's root certificate under its HostID. StartSession requires such a host, and the session
 * becomes active only after TLS is up and the peer presents exactly that certificate. StartService
 * works only in an active session and hands out a fresh port for a profile service, which
 * ClaimPort turns into that service's handler once. Watches, trusted hosts, ports and the count of
 * live connections are shared with the connection threads under m_mutex.
 */
#include "device/tests/fakedevice/fake_device.h"

#include <openssl/rand.h>

#include <cstdio>
#include <optional>

namespace {

// Indexes SharedKey's table: the values 0 to 2 are the positions in keys.
enum class KeyRole { kDevice, kHostRoot, kHost };

// Making a key takes long, and the fake's devices and hosts need none of their own (their
// certificates still differ): each role has one key, made once in the process and kept.
EvpKeyPtr SharedKey(KeyRole role)
{
    static std::mutex mutex;
    // Each slot keeps one reference for the rest of the process and is never freed.
    static EVP_PKEY* keys[3] = {};
    std::lock_guard lock(mutex);
    EVP_PKEY*& key = keys[static_cast<int>(role)];
    if (!key) key = GenerateRsaKey().release();
    // Adds a reference for the returned pointer, so its deleter drops only that one and the slot's
    // key stays alive.
    EVP_PKEY_up_ref(key);
    return EvpKeyPtr(key);
}

// A connection to this port is served by ServeLockdown rather than by a started service; see
// ClaimPort.
constexpr uint16_t kLockdownPort = 62078;
// 1 << 20 = 1048576 bytes, the largest lockdown request frame that ReadPlistFrame is asked to
// accept.
constexpr uint32_t kMaxRequestBytes = 1 << 20;

// Formats 16 random bytes as upper-case hex in 8-4-4-4-12 groups. That makes 36 characters plus
// the terminator, which fits text[40]; the result serves as HostID, SystemBUID and SessionID.
std::string RandomHexId()
{
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    char text[40];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                  bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// Every lockdown answer starts as a dictionary that echoes the request's name under "Request".
PlistPtr Reply(const std::string& request)
{
    PlistPtr reply(plist_new_dict());
    plist_dict_set_item(reply.get(), "Request", plist_new_string(request.c_str()));
    return reply;
}

PlistPtr ErrorReply(const std::string& request, const char* error)
{
    PlistPtr reply = Reply(request);
    plist_dict_set_item(reply.get(), "Error", plist_new_string(error));
    return reply;
}

int AcceptAnyChain(int, X509_STORE_CTX*)
{
    // The chain is not judged here: after the handshake the peer's certificate must be the
    // root certificate that the host of the session paired with (hosts present that one).
    return 1;
}

}  // namespace

// Per-connection lockdown state. Answer sets startTls, stopTls and goodbye, and ServeLockdown acts
// on them only after the reply was written, so the reply to StartSession or StopSession still
// travels in the old mode.
struct FakeDevice::Session {
    // True only once TLS started and the peer's certificate matched the paired root; StartService
    // and StopSession require it.
    bool active = false;
    std::string hostId;
    bool startTls = false;
    bool stopTls = false;
    bool goodbye = false;
};

void FakeDeviceProfile::SetValue(const std::string& domain, const char* key, plist_t value)
{
    if (domain.empty()) {
        plist_dict_set_item(values.get(), key, value);
        return;
    }
    // The named domain's dictionary is created on first use; an existing key's node is replaced.
    PlistPtr& dict = domains[domain];
    if (!dict) dict.reset(plist_new_dict());
    plist_dict_set_item(dict.get(), key, value);
}

void FakeDeviceProfile::RemoveValue(const char* key)
{
    // Checked first so that an absent key is simply ignored; only the main dictionary is touched,
    // never a domain.
    if (plist_dict_get_item(values.get(), key)) plist_dict_remove_item(values.get(), key);
}

FakeDeviceProfile StandardFakeDeviceProfile(const std::string& udid)
{
    // The identity values live in the main dictionary and answer a GetValue without a domain; the
    // udid is both the profile's key and its UniqueDeviceID.
    FakeDeviceProfile profile;
    profile.udid = udid;
    profile.SetValue("", "UniqueDeviceID", plist_new_string(udid.c_str()));
    profile.SetValue("", "DeviceName", plist_new_string("Test iPhone"));
    profile.SetValue("", "ProductType", plist_new_string("iPhone12,1"));
    profile.SetValue("", "ProductVersion", plist_new_string("14.2"));
    profile.SetValue("", "BuildVersion", plist_new_string("18B92"));
    profile.SetValue("", "SerialNumber", plist_new_string("F2LXYZ12ABCD"));
    // 64000000000 bytes in total and 61000000000 available, read by GetValue with the domain
    // com.apple.disk_usage.
    profile.SetValue("com.apple.disk_usage", "TotalDataCapacity", plist_new_uint(64000000000ULL));
    profile.SetValue("com.apple.disk_usage", "TotalDataAvailable", plist_new_uint(61000000000ULL));
    return profile;
}

FakeDevice::FakeDevice(FakeDeviceProfile profile) : m_spec(std::move(profile)), m_key(SharedKey(KeyRole::kDevice))
{
    // The device's own TLS certificate is self-signed with the shared device key; DevicePublicKey
    // publishes that key so a host can build a pairing record around it.
    m_certificate = MakeCertificate(m_key.get(), m_key.get(), nullptr, false);
    m_spec.SetValue("", "DevicePublicKey", PlistNewData(RsaPublicKeyPem(m_key.get())));
    m_tls.reset(SSL_CTX_new(TLS_server_method()));
    // Security level 0 and TLS 1.0 as the floor let the handshake accept whatever versions and key
    // sizes the host's library offers.
    SSL_CTX_set_security_level(m_tls.get(), 0);
    SSL_CTX_set_min_proto_version(m_tls.get(), TLS1_VERSION);
    SSL_CTX_use_certificate(m_tls.get(), m_certificate.get());
    SSL_CTX_use_PrivateKey(m_tls.get(), m_key.get());
    // The host must send a certificate or the handshake fails; the chain is then compared with the
    // pairing in ServeLockdown.
    SSL_CTX_set_verify(m_tls.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, AcceptAnyChain);
}

FakeDevice::~FakeDevice() = default;

std::string FakeDevice::TrustNewHost()
{
    EvpKeyPtr rootKey = SharedKey(KeyRole::kHostRoot);
    EvpKeyPtr hostKey = SharedKey(KeyRole::kHost);
    // Builds a pairing record as usbmuxd keeps it: a root authority, plus host and device
    // certificates both signed by it, the private keys, and a random HostID and SystemBUID.
    X509Ptr root = MakeCertificate(rootKey.get(), rootKey.get(), nullptr, true);
    X509Ptr host = MakeCertificate(hostKey.get(), rootKey.get(), root.get(), false);
    X509Ptr device = MakeCertificate(m_key.get(), rootKey.get(), root.get(), false);
    std::string hostId = RandomHexId();

    PlistPtr record(plist_new_dict());
    plist_dict_set_item(record.get(), "DeviceCertificate", PlistNewData(CertificatePem(device.get())));
    plist_dict_set_item(record.get(), "HostCertificate", PlistNewData(CertificatePem(host.get())));
    plist_dict_set_item(record.get(), "HostPrivateKey", PlistNewData(PrivateKeyPem(hostKey.get())));
    plist_dict_set_item(record.get(), "RootCertificate", PlistNewData(CertificatePem(root.get())));
    plist_dict_set_item(record.get(), "RootPrivateKey", PlistNewData(PrivateKeyPem(rootKey.get())));
    plist_dict_set_item(record.get(), "HostID", plist_new_string(hostId.c_str()));
    plist_dict_set_item(record.get(), "SystemBUID", plist_new_string(RandomHexId().c_str()));
    plist_dict_set_item(record.get(), "EscrowBag", PlistNewData("fake escrow bag"));
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the record is returned, so a StartSession with this HostID succeeds at
        // once; ServeLockdown compares the TLS peer against this root PEM.
        m_trustedHosts[hostId] = CertificatePem(root.get());
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    // plist_to_bin allocates the buffer; it is copied into the string and freed.
    plist_to_bin(record.get(), &bytes, &length);
    std::string binary(bytes, length);
    std::free(bytes);
    return binary;
}

int FakeDevice::PairRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_pairRequests;
}

bool FakeDevice::IsTrustedHost(const std::string& hostId) const
{
    std::lock_guard lock(m_mutex);
    return m_trustedHosts.count(hostId) != 0;
}

// One watch and its counts: a connection keeps the one it was opened under, so that a
// message it exchanges late never counts for a later watch.
struct FakeDevice::Watching {
    explicit Watching(FakeMessageWatch watching) : watch(std::move(watching)) {}
    const FakeMessageWatch watch;
    std::mutex mutex;
    int counts[3][2] = {};  // by channel and direction
};

void FakeDevice::SetWatch(FakeMessageWatch watch)
{
    std::lock_guard lock(m_mutex);
    // Replaces the shared Watching; streams opened before hold their own pointer and keep counting
    // on the old one.
    m_watching = watch ? std::make_shared<Watching>(std::move(watch)) : nullptr;
}

FakeStream::Watch FakeDevice::StreamWatch(FakeChannel channel)
{
    std::shared_ptr<Watching> watching;
    {
        std::lock_guard lock(m_mutex);
        // Snapshot taken under the device lock, so the returned closure keeps its Watching even
        // after SetWatch replaces or clears it.
        watching = m_watching;
    }
    if (!watching) return {};
    return [watching, channel](bool sending, plist_t message, const FakeStream::FrameWriter& write) {
        FakeMessagePoint point{channel, sending ? FakeDirection::kSend : FakeDirection::kReceive, 0, write};
        {
            std::lock_guard lock(watching->mutex);
            // The index is the count before the increment: the first send on a channel is 0 and
            // the next is 1, across every connection that shares this Watching.
            point.index = watching->counts[static_cast<int>(channel)][static_cast<int>(point.direction)]++;
        }
        // Outside the lock: a watch may unplug the device or call into the computer's side.
        return watching->watch(point, message);
    };
}

void FakeDevice::ServeLockdown(FakeStream& stream)
{
    stream.SetWatch(StreamWatch(FakeChannel::kLockdown));
    Session session;
    for (;;) {
        PlistPtr request = stream.ReadPlistFrame(kMaxRequestBytes);
        // A failed read or a request that is not a dictionary ends the connection without any
        // error reply.
        if (!request || plist_get_node_type(request.get()) != PLIST_DICT) return;
        PlistPtr reply = Answer(request.get(), session);
        if (!stream.WritePlistFrame(reply.get())) return;
        // Order matters: goodbye ends the connection before any TLS change, stopTls drops back to
        // plain text, and startTls then begins the handshake.
        if (session.goodbye) return;
        if (session.stopTls) {
            session.stopTls = false;
            stream.StopTls();
        }
        if (session.startTls) {
            session.startTls = false;
            if (!stream.StartTls(m_tls.get())) return;
            X509Ptr expected;
            {
                std::lock_guard lock(m_mutex);
                // The root that the StartSession host paired with; if it does not parse, expected
                // stays null and the connection ends below.
                expected = CertificateFromPem(m_trustedHosts[session.hostId]);
            }
            X509* presented = stream.PeerCertificate();
            // No peer certificate or a mismatch with the paired root drops the connection, and the
            // session never becomes active.
            if (!expected || !presented || X509_cmp(expected.get(), presented) != 0) return;
            session.active = true;
        }
    }
}

PlistPtr FakeDevice::Answer(plist_t request, Session& session)
{
    // A missing or unknown name falls through to InvalidRequest. QueryType, GetValue, Pair,
    // ValidatePair and Goodbye are answered without a session.
    const std::string name = PlistString(request, "Request");
    if (name == "QueryType") {
        PlistPtr reply = Reply(name);
        plist_dict_set_item(reply.get(), "Type", plist_new_string("com.apple.mobile.lockdown"));
        return reply;
    }
    if (name == "GetValue") return AnswerGetValue(request);
    if (name == "Pair") return AnswerPair(request);
    if (name == "ValidatePair") {
        plist_t record = plist_dict_get_item(request, "PairRecord");
        return IsTrustedHost(PlistString(record, "HostID")) ? Reply(name) : ErrorReply(name, "InvalidHostID");
    }
    if (name == "StartSession") return AnswerStartSession(request, session);
    if (name == "StopSession") {
        // Only an active session can be stopped; the TLS teardown waits until this reply is
        // written.
        if (!session.active) return ErrorReply(name, "NoRunningSession");
        session.active = false;
        session.stopTls = true;
        return Reply(name);
    }
    if (name == "StartService") return AnswerStartService(request, session);
    if (name == "Goodbye") {
        session.goodbye = true;
        PlistPtr reply = Reply(name);
        plist_dict_set_item(reply.get(), "Result", plist_new_string("Success"));
        return reply;
    }
    return ErrorReply(name, "InvalidRequest");
}

PlistPtr FakeDevice::AnswerGetValue(plist_t request)
{
    const std::string domain = PlistString(request, "Domain");
    const std::string key = PlistString(request, "Key");
    // liveValue is asked first and wins; its node is owned by live and released into the reply,
    // which takes it over.
    if (PlistPtr live{m_spec.liveValue ? m_spec.liveValue(domain, key) : nullptr}) {
        PlistPtr reply = Reply("GetValue");
        if (!domain.empty()) plist_dict_set_item(reply.get(), "Domain", plist_new_string(domain.c_str()));
        if (!key.empty()) plist_dict_set_item(reply.get(), "Key", plist_new_string(key.c_str()));
        plist_dict_set_item(reply.get(), "Value", static_cast<plist_t>(live.release()));
        return reply;
    }
    plist_t source = m_spec.values.get();
    if (!domain.empty()) {
        auto found = m_spec.domains.find(domain);
        // An unknown domain leaves source null, so any request there ends in MissingValue.
        source = found == m_spec.domains.end() ? nullptr : found->second.get();
    }
    // An empty key returns the whole source dictionary. Example: domain com.apple.disk_usage with
    // key TotalDataAvailable yields 61000000000 from the standard profile.
    plist_t value = source && !key.empty() ? plist_dict_get_item(source, key.c_str()) : source;
    if (!value) return ErrorReply("GetValue", "MissingValue");
    PlistPtr reply = Reply("GetValue");
    if (!domain.empty()) plist_dict_set_item(reply.get(), "Domain", plist_new_string(domain.c_str()));
    if (!key.empty()) plist_dict_set_item(reply.get(), "Key", plist_new_string(key.c_str()));
    // Copied because the profile keeps its own node for later requests.
    plist_dict_set_item(reply.get(), "Value", plist_copy(value));
    return reply;
}

PlistPtr FakeDevice::AnswerPair(plist_t request)
{
    {
        std::lock_guard lock(m_mutex);
        // Counted before the trust check, so refused requests count too.
        ++m_pairRequests;
    }
    switch (m_spec.trust) {
    case FakeTrust::DialogPending:
        return ErrorReply("Pair", "PairingDialogResponsePending");
    case FakeTrust::PasswordProtected:
        return ErrorReply("Pair", "PasswordProtected");
    case FakeTrust::AcceptOnPair:
        break;
    }
    plist_t record = plist_dict_get_item(request, "PairRecord");
    const std::string hostId = PlistString(record, "HostID");
    const std::string rootCertificate = PlistData(record, "RootCertificate");
    // Both are needed: the HostID to start a session, the root certificate to check the TLS peer.
    // A later Pair with the same HostID replaces the stored root.
    if (hostId.empty() || rootCertificate.empty()) return ErrorReply("Pair", "InvalidPairRecord");
    {
        std::lock_guard lock(m_mutex);
        m_trustedHosts[hostId] = rootCertificate;
    }
    PlistPtr reply = Reply("Pair");
    plist_dict_set_item(reply.get(), "EscrowBag", PlistNewData("fake escrow bag"));
    return reply;
}

PlistPtr FakeDevice::AnswerStartSession(plist_t request, Session& session)
{
    const std::string hostId = PlistString(request, "HostID");
    // Only the HostID is checked here; TLS starts after this reply, and the session turns active
    // once the peer's certificate matches.
    if (!IsTrustedHost(hostId)) return ErrorReply("StartSession", "InvalidHostID");
    session.hostId = hostId;
    session.startTls = true;
    PlistPtr reply = Reply("StartSession");
    plist_dict_set_item(reply.get(), "SessionID", plist_new_string(RandomHexId().c_str()));
    plist_dict_set_item(reply.get(), "EnableSessionSSL", plist_new_bool(1));
    return reply;
}

PlistPtr FakeDevice::AnswerStartService(plist_t request, const Session& session)
{
    const std::string service = PlistString(request, "Service");
    if (!session.active) return ErrorReply("StartService", "NoRunningSession");
    if (!m_spec.services.count(service)) return ErrorReply("StartService", "InvalidService");
    uint16_t port;
    {
        std::lock_guard lock(m_mutex);
        // One increasing port per StartService; it waits in m_openPorts until a connection claims
        // it.
        port = m_nextPort++;
        m_openPorts[port] = service;
    }
    PlistPtr reply = Reply("StartService");
    plist_dict_set_item(reply.get(), "Service", plist_new_string(service.c_str()));
    plist_dict_set_item(reply.get(), "Port", plist_new_uint(port));
    return reply;
}

int FakeDevice::ConnectionsClaimed() const
{
    std::lock_guard lock(m_mutex);
    return m_claimed;
}

FakeServiceHandler FakeDevice::ClaimPort(uint16_t port)
{
    FakeServiceHandler handler;
    std::optional<FakeChannel> watched;
    {
        std::lock_guard lock(m_mutex);
        // The lockdown port always yields a new ServeLockdown. A started service's port yields its
        // handler once, because the entry is erased; a port never started gives an empty handler.
        if (port == kLockdownPort) {
            handler = [this](FakeStream& stream) { ServeLockdown(stream); };
        } else {
            auto found = m_openPorts.find(port);
            if (found == m_openPorts.end()) return {};
            // at() cannot miss: AnswerStartService opens ports only for names found in services.
            handler = m_spec.services.at(found->second);
            // Only the backup and notification services get a watch channel; other services run
            // unwatched.
            if (found->second == "com.apple.mobilebackup2") watched = FakeChannel::kBackup;
            if (found->second == "com.apple.mobile.notification_proxy") watched = FakeChannel::kNotification;
            m_openPorts.erase(found);
        }
        ++m_connections;
        ++m_claimed;
    }
    // Counted from the claim, before the computer hears of the connection, to the end of the
    // handler (or of the claim, when the handler never runs).
    const std::shared_ptr<void> served(nullptr, [this](void*) {
        std::lock_guard lock(m_mutex);
        if (--m_connections == 0) m_connectionsEnded.notify_all();
    });
    return [this, handler, watched, served](FakeStream& stream) {
        // The watch is taken when the connection starts running, so it uses the Watching that is
        // current then.
        if (watched) stream.SetWatch(StreamWatch(*watched));
        handler(stream);
    };
}

bool FakeDevice::WaitForConnectionsToEnd(std::chrono::milliseconds deadline)
{
    std::unique_lock lock(m_mutex);
    // Returns true at once when no connection is open; the predicate also guards against spurious
    // wakeups.
    return m_connectionsEnded.wait_for(lock, deadline, [this] { return m_connections == 0; });
}
