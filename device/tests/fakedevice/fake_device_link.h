// The device's end of a DeviceLink service (mobilebackup2): the version exchange, the
// protocol "Hello", messages as property-list arrays, status answers and raw bytes.
#pragma once

#include <cstdint>
#include <string>

#include "device/tests/fakedevice/fake_stream.h"

class FakeDeviceLink {
public:
    explicit FakeDeviceLink(FakeStream& stream) : m_stream(stream) {}

    // DeviceLink version 300.0, then the mobilebackup2 protocol version 2.1.
    bool Handshake();
    bool Send(plist_t message);
    PlistPtr Receive();
    // A "DLMessageStatusResponse" from the computer.
    bool ReceiveStatus(int64_t& code, std::string& text, PlistPtr& payload);
    bool ReadRaw(void* bytes, size_t length) { return m_stream.ReadExact(bytes, length); }
    bool WriteRaw(const void* bytes, size_t length)
    {
        return m_stream.Pass(true, nullptr) && m_stream.WriteAll(bytes, length);
    }
    bool WriteRaw(const std::string& bytes) { return WriteRaw(bytes.data(), bytes.size()); }

private:
    FakeStream& m_stream;
};

// A message array whose first item is the message name.
PlistPtr DeviceLinkMessage(const char* name);
