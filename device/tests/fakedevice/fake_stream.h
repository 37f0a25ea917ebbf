// One connection of the fake device: a socket, optionally wrapped in TLS, with exact reads
// and whole writes. Length-framed property-list messages ride on top of it.
#pragma once

#include <openssl/ssl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/tests/fakedevice/plist_value.h"

struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

class FakeStream {
public:
    // Told of each message frame before it is sent (sending, the message, and a writer of
    // the frame: whole, or its first half) and after it was read (not sending, the message
    // read), and of each raw write (sending, null). False ends the connection there: the
    // message does not go out (but by the writer), or is not acted on.
    using FrameWriter = std::function<bool(bool whole)>;
    using Watch = std::function<bool(bool sending, plist_t message, const FrameWriter& write)>;

    explicit FakeStream(int fd) : m_fd(fd) {}
    ~FakeStream();
    FakeStream(const FakeStream&) = delete;
    FakeStream& operator=(const FakeStream&) = delete;

    int Fd() const { return m_fd; }
    bool ReadExact(void* buffer, size_t length);
    bool WriteAll(const void* buffer, size_t length);

    // Server side of a TLS handshake on the open socket; false when it fails.
    bool StartTls(SSL_CTX* context);
    // Sends the close alert and goes back to plain bytes.
    void StopTls();
    // The peer's certificate of the running TLS session (null without one).
    X509* PeerCertificate() const;

    // A 32-bit big-endian length, then a property list (lockdown and service framing).
    // Null when the stream ends or the frame is larger than limit.
    PlistPtr ReadPlistFrame(uint32_t limit);
    bool WritePlistFrame(plist_t message);

    void SetWatch(Watch watch) { m_watch = std::move(watch); }
    // Asks the watch about a message (see Watch); false when the connection ended here.
    bool Pass(bool sending, plist_t message, const FrameWriter& write = {});

private:
    PlistPtr ReadFrame(uint32_t limit);

    int m_fd;
    std::unique_ptr<SSL, SslDeleter> m_ssl;
    bool m_skipCloseAlert = false;
    Watch m_watch;
};
