// C interface of the mobile-device stand-in ("iTunesMobileDevice.so" in the program folder).
//
// Written from what the program calls: device notifications, a device session and its
// identity values, plus the service-connection and AFC file entries that the program only
// resolves. The program loads the library at run time and calls these functions through
// its entry-point table. Notifications and sessions run over libimobiledevice and usbmuxd;
// a device reference stays valid for the life of the process and is the same each time
// the device comes back. The service and AFC entries always fail with kAMDUnsupported.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/corefoundation/cf_types.h"

// The functions below are the library's exports; everything else in it stays hidden.
#pragma GCC visibility push(default)
extern "C" {

typedef struct AmDeviceObject* AMDeviceRef;
typedef struct AmNotificationObject* AMDeviceNotificationRef;
typedef struct AmServiceConnectionObject* AMDServiceConnectionRef;
typedef struct AfcConnectionObject* AFCConnectionRef;
typedef struct AfcDictionaryObject* AFCDictionaryRef;
typedef struct AfcDirectoryObject* AFCDirectoryRef;
typedef uint64_t AFCFileRef;

// Results of the int-returning operations.
enum : int {
    kAMDSuccess = 0,
    kAMDNoDevice = -1,     // no such device, or it is gone (other failures: the negative
                           // libimobiledevice or lockdown code)
    kAMDUnsupported = -2,  // the stand-in does not provide this service
};

// Interface types of AMDeviceGetInterfaceType.
enum : int {
    kAMDInterfaceUnknown = 0,
    kAMDInterfaceUsb = 1,
    kAMDInterfaceNetwork = 2,
};

// Message numbers of a device notification.
enum : uint32_t {
    kAMDDeviceAttached = 1,
    kAMDDeviceDetached = 2,
};

// What a notification tells: the device and what happened to it.
struct AMDeviceNotificationInfo {
    AMDeviceRef device;
    uint32_t message;
};

typedef void (*AMDeviceNotificationCallback)(AMDeviceNotificationInfo* info, void* context);

// Device notifications and sessions.
int AMDeviceNotificationSubscribe(AMDeviceNotificationCallback callback, uint32_t unused0,
                                  uint32_t unused1, void* context,
                                  AMDeviceNotificationRef* notification);
int AMRestoreRegisterForDeviceNotifications(void* dfuConnected, void* recoveryConnected,
                                            void* dfuDisconnected, void* recoveryDisconnected,
                                            uint32_t unused, void* context);
int AMDeviceConnect(AMDeviceRef device);
int AMDeviceDisconnect(AMDeviceRef device);
// 1 when the computer holds a pairing record for the device, else 0.
int AMDeviceIsPaired(AMDeviceRef device);
int AMDeviceValidatePairing(AMDeviceRef device);
int AMDeviceStartSession(AMDeviceRef device);
int AMDeviceStopSession(AMDeviceRef device);
int AMDeviceGetInterfaceType(AMDeviceRef device);
// A value of the device (a domain of null = the main domain), owned by the caller.
CFTypeRef AMDeviceCopyValue(AMDeviceRef device, CFStringRef domain, CFStringRef key);
// The device's identifier (its UniqueDeviceID as usbmuxd lists it), without a session; owned
// by the caller.
CFStringRef AMDeviceCopyDeviceIdentifier(AMDeviceRef device);
int AMDeviceSetValue(AMDeviceRef device, CFStringRef domain, CFStringRef key, CFTypeRef value);

// Service connections.
int AMDeviceSecureStartService(AMDeviceRef device, CFStringRef service, CFTypeRef options,
                               AMDServiceConnectionRef* connection);
long AMDServiceConnectionSend(AMDServiceConnectionRef connection, const void* bytes, size_t length);
long AMDServiceConnectionReceive(AMDServiceConnectionRef connection, void* bytes, size_t length);
int AMDServiceConnectionInvalidate(AMDServiceConnectionRef connection);
int AMDServiceConnectionGetSocket(AMDServiceConnectionRef connection);
void* AMDServiceConnectionGetSecureIOContext(AMDServiceConnectionRef connection);

// AFC file access.
int AFCConnectionOpen(int socket, uint32_t timeout, AFCConnectionRef* connection);
int AFCConnectionClose(AFCConnectionRef connection);
int AFCFileInfoOpen(AFCConnectionRef connection, const char* path, AFCDictionaryRef* info);
int AFCKeyValueRead(AFCDictionaryRef info, char** key, char** value);
int AFCDirectoryOpen(AFCConnectionRef connection, const char* path, AFCDirectoryRef* directory);
int AFCFileRefOpen(AFCConnectionRef connection, const char* path, uint64_t mode, AFCFileRef* file);
int AFCFileRefRead(AFCConnectionRef connection, AFCFileRef file, void* bytes, size_t* length);
int AFCFileRefWrite(AFCConnectionRef connection, AFCFileRef file, const void* bytes, size_t length);
int AFCFileRefClose(AFCConnectionRef connection, AFCFileRef file);

}  // extern "C"
#pragma GCC visibility pop
