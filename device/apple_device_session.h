// The Apple-library device session: arrival and removal notifications for the main window,
// the check of an arriving device, a session on it and its identity values. Every call
// goes through the loaded entry-point table; an unresolved entry gives the failure value.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "platform/idevice/connect_scope.h"
#include "platform/idevice/silence_watch.h"
#include "platform/mobiledevice/am_types.h"

using DeviceNotificationHandler = void (*)(AMDeviceRef device, void* context);

constexpr std::size_t kIdentityFieldLength = 260;

// Filled by ReadAppleDeviceIdentity; the caller zero-fills it first.
struct AppleDeviceIdentity {
    wchar_t uniqueDeviceId[kIdentityFieldLength];
    wchar_t deviceName[kIdentityFieldLength];
    wchar_t serialNumber[kIdentityFieldLength];
    wchar_t productType[kIdentityFieldLength];
    wchar_t productVersion[kIdentityFieldLength];
};

// Set when the main window is created, before its subscription (the arrival handler lets
// notifications through again after EndDeviceNotifications), with the bound of a handling
// whose device answers nothing and the clock it counts on (null: the steady clock; tests move
// one), and the check of the connect hook (the tests' seam); 1.
int SetDeviceArrivalHandler(DeviceNotificationHandler handler, void* context,
                            std::chrono::milliseconds noAnswerBound = kNoAnswerBound,
                            std::shared_ptr<const CSilenceClock> clock = nullptr,
                            bool (*hookInPlace)() = &ConnectHookInPlace);
int SetDeviceRemovalHandler(DeviceNotificationHandler handler, void* context);

// From here on notifications reach no handler until a handler is set again. The connections
// of the one being handled are shut down (a device that answers nothing holds nothing) and
// it is waited for up to a second, so that no device is read once it returns: the process
// may end right after, and with it the device libraries. A handling whose device has answered
// nothing for the bound (half a minute) has its connections shut down the same way. True when
// no handling runs any more.
bool EndDeviceNotifications();

// On the notification thread: the watch on the silence of the device whose handling runs
// there, for its reads (QueryDeviceFacts): it cuts the handling (its connections shut down)
// once the device has answered nothing for the bound.
CSilenceWatch* DeviceHandlingSilence();
// On the notification thread: whether the handling running there talks to no device, as the
// program cannot hold its device connections (see device/connect_hook_check.h). A device
// arrives all the same, unchecked but for being attached over USB; its handler reads nothing
// of it.
bool DeviceHandlingRefused();

// Subscribes OnAppleDeviceNotification; a repeated call adds no subscription but has the
// attached devices announced once more. Always 1.
int SubscribeDeviceNotifications();

// The subscription's callback: message 1 passes a device that ValidateAppleDevice accepts
// (without the connect hook, one attached over USB) to the arrival handler, message 2 goes
// to the removal handler, others are ignored.
void OnAppleDeviceNotification(AMDeviceNotificationInfo* info, void* context);

// Opens and closes a session on the device (results ignored) and accepts it only when it
// is attached over USB.
bool ValidateAppleDevice(AMDeviceRef device);

// Connect, paired, pairing valid, session started: false at the first step that fails.
bool OpenAppleDevice(AMDeviceRef device);
// Stops the session and disconnects; 1.
int CloseAppleDevice(AMDeviceRef device);

// Reads DeviceName, UniqueDeviceID, ProductType, ProductVersion and SerialNumber in this
// order; a value the device does not give leaves its field as it was. 1.
int ReadAppleDeviceIdentity(AMDeviceRef device, AppleDeviceIdentity& identity);

// The value readers: each fills one field of kIdentityFieldLength characters; 1.
int ReadAppleDeviceName(AMDeviceRef device, wchar_t* field);
int ReadAppleDeviceUdid(AMDeviceRef device, wchar_t* field);
int ReadAppleProductType(AMDeviceRef device, wchar_t* field);
// The device's identifier as the device list names it, without a session: it is known while
// another device's backup runs and no facts of this one can be read. 1.
int ReadAppleDeviceIdentifier(AMDeviceRef device, wchar_t* field);
int ReadAppleProductVersion(AMDeviceRef device, wchar_t* field);
int ReadAppleSerialNumber(AMDeviceRef device, wchar_t* field);
