// The facts of the one connected device, read through libimobiledevice: identity values
// and the used data size. When no lockdown session can be opened it asks the device to
// pair and tells whether the user has to act on the device.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/idevice/silence_watch.h"

// Heap record owned by the caller: each text is malloc'ed UTF-8, empty when the device
// did not give the value; free each text, then delete the record (DeviceFactsPtr does both).
struct DeviceFacts {
    char* deviceName = nullptr;
    char* uniqueDeviceId = nullptr;
    char* productType = nullptr;
    char* serialNumber = nullptr;
    char* productVersion = nullptr;
    uint64_t usedBytes = 0;  // rescaled, see RescaleUsedSize
};

struct DeviceFactsDeleter {
    void operator()(DeviceFacts* facts) const;
};
using DeviceFactsPtr = std::unique_ptr<DeviceFacts, DeviceFactsDeleter>;

// Result codes of QueryDeviceFacts, and of a device's arrival whose facts were not read.
enum : int {
    kDeviceFactsOk = 0,                // no pairing problem, whether or not facts came back
    kDeviceFactsTrustPending = -21,    // a pairing request was sent: the user must trust
    kDeviceFactsInvalidConfig = -2,    // handshake -2 with an identifier not 40 long
    kDeviceFactsNoAnswer = 1,          // the device answered nothing: its silence cut the read
    kDeviceFactsUnheld = 2,            // not read: no connection could be held (connect_hook_check.h)
};

// Null when there is no device, more than one, or no session (see resultCode). silence, when
// given, is the caller's watch on the device's silence (begun by the caller, which shuts the
// read's connections down when it runs out): it counts only while the read waits on the
// device, anew from each answer. Once it has cut the read, nothing more is asked and the read
// ends as kDeviceFactsNoAnswer, never as a device known by nothing.
DeviceFacts* QueryDeviceFacts(int& resultCode, CSilenceWatch* silence = nullptr);

// Used bytes in decimal units rescaled to binary ones, the way the size is shown.
uint64_t RescaleUsedSize(uint64_t used);
