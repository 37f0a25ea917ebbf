/*
 * Implements one fake-device connection over a socket descriptor it owns, with TLS switched on and
 * off in place by StartTls and StopTls. ReadExact and WriteAll go through SSL while a session runs
 * and through the plain socket otherwise. Frame reads and writes sit on top of them and consult
 * the watch through Pass, which shuts the socket down when the watch ends the connection. After
 * StopTls, the next frame read first skips one leftover TLS alert record.
 */
#include "device/tests/fakedevice/fake_stream.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

FakeStream::~FakeStream()
{
    // The SSL object is freed before the descriptor it uses is closed.
    m_ssl.reset();
    if (m_fd >= 0) close(m_fd);
}

bool FakeStream::ReadExact(void* buffer, size_t length)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < length) {
        ssize_t got;
        if (m_ssl) {
            int n = SSL_read(m_ssl.get(), bytes + done, static_cast<int>(length - done));
            // A zero or negative SSL_read result carries no byte count, so both end the read like
            // a closed socket.
            got = n > 0 ? n : -1;
        } else {
            got = recv(m_fd, bytes + done, length - done, 0);
            // A signal interruption retries. A return of 0 from recv means the peer closed and
            // ends the read.
            if (got < 0 && errno == EINTR) continue;
        }
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool FakeStream::WriteAll(const void* buffer, size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < length) {
        ssize_t sent;
        if (m_ssl) {
            int n = SSL_write(m_ssl.get(), bytes + done, static_cast<int>(length - done));
            sent = n > 0 ? n : -1;
        } else {
            // MSG_NOSIGNAL makes a write to a closed peer fail instead of raising SIGPIPE.
            sent = send(m_fd, bytes + done, length - done, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
        }
        if (sent <= 0) return false;
        done += static_cast<size_t>(sent);
    }
    return true;
}

bool FakeStream::StartTls(SSL_CTX* context)
{
    m_ssl.reset(SSL_new(context));
    if (!m_ssl) return false;
    SSL_set_fd(m_ssl.get(), m_fd);
    if (SSL_accept(m_ssl.get()) != 1) {
        // A failed handshake leaves the stream in plain mode.
        m_ssl.reset();
        return false;
    }
    return true;
}

void FakeStream::StopTls()
{
    if (!m_ssl) return;
    SSL_shutdown(m_ssl.get());
    m_ssl.reset();
    // The host may answer with its own close alert, which arrives on the plain socket.
    m_skipCloseAlert = true;
}

X509* FakeStream::PeerCertificate() const
{
    return m_ssl ? SSL_get0_peer_certificate(m_ssl.get()) : nullptr;
}

bool FakeStream::Pass(bool sending, plist_t message, const FrameWriter& write)
{
    if (!m_watch || m_watch(sending, message, write)) return true;
    // As an unplug ends it: both ways at once, whatever either side does next.
    shutdown(m_fd, SHUT_RDWR);
    return false;
}

PlistPtr FakeStream::ReadPlistFrame(uint32_t limit)
{
    PlistPtr message = ReadFrame(limit);
    if (message && !Pass(false, message.get())) return nullptr;
    return message;
}

PlistPtr FakeStream::ReadFrame(uint32_t limit)
{
    uint32_t bigEndianLength = 0;
    if (!ReadExact(&bigEndianLength, sizeof bigEndianLength)) return nullptr;
    // A TLS alert record (content type 21, version 3.x) left from a closed session.
    auto* head = reinterpret_cast<unsigned char*>(&bigEndianLength);
    // The four bytes read as a length hold the record type, two version bytes and the high byte of
    // the record length; the low byte is read next. For a 2-byte alert these are 0 and 2, so two
    // more bytes are skipped before the real frame is read.
    if (m_skipCloseAlert && head[0] == 21 && head[1] == 3) {
        m_skipCloseAlert = false;
        unsigned char rest[64];
        uint32_t recordLength = static_cast<uint32_t>(head[3]) << 8;
        unsigned char low = 0;
        if (!ReadExact(&low, 1)) return nullptr;
        recordLength |= low;
        if (recordLength > sizeof rest || !ReadExact(rest, recordLength)) return nullptr;
        return ReadFrame(limit);
    }
    m_skipCloseAlert = false;
    uint32_t length = ntohl(bigEndianLength);
    // A zero-length frame is rejected like one over the limit.
    if (length == 0 || length > limit) return nullptr;
    std::string payload(length, '\0');
    if (!ReadExact(payload.data(), length)) return nullptr;
    return PlistFromBytes(payload);
}

bool FakeStream::WritePlistFrame(plist_t message)
{
    std::string xml = PlistToXml(message);
    uint32_t bigEndianLength = htonl(static_cast<uint32_t>(xml.size()));
    std::string frame(reinterpret_cast<const char*>(&bigEndianLength), sizeof bigEndianLength);
    frame += xml;
    const FrameWriter write = [this, &frame](bool whole) {
        // Example: 200 bytes of XML make a 204-byte frame, and the half write sends its first 102
        // bytes.
        return WriteAll(frame.data(), whole ? frame.size() : frame.size() / 2);
    };
    if (!Pass(true, message, write)) return false;
    // The whole frame is written only when the watch lets the message through.
    return WriteAll(frame.data(), frame.size());
}
