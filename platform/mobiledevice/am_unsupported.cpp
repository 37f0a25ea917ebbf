// Entries the program resolves but never calls: restore-mode notifications, writing device
// values, service connections and AFC. Each fails and clears its out-values.
#include "platform/mobiledevice/am_types.h"

// Fails with kAMDUnsupported and ignores every argument, so no restore-mode notification is ever
// registered.
int AMRestoreRegisterForDeviceNotifications(void*, void*, void*, void*, uint32_t, void*)
{
    return kAMDUnsupported;
}

// Fails without storing anything; the device keeps its value.
int AMDeviceSetValue(AMDeviceRef, CFStringRef, CFStringRef, CFTypeRef)
{
    return kAMDUnsupported;
}

// Clears *connection before failing, so a caller that reads the out-value after the error sees no
// connection; a null out-pointer is accepted.
int AMDeviceSecureStartService(AMDeviceRef, CFStringRef, CFTypeRef,
                               AMDServiceConnectionRef* connection)
{
    if (connection) *connection = nullptr;
    return kAMDUnsupported;
}

// Send and Receive both return -1, a failed transfer of no bytes.
long AMDServiceConnectionSend(AMDServiceConnectionRef, const void*, size_t)
{
    return -1;
}
long AMDServiceConnectionReceive(AMDServiceConnectionRef, void*, size_t)
{
    return -1;
}
int AMDServiceConnectionInvalidate(AMDServiceConnectionRef)
{
    return kAMDUnsupported;
}
// -1 means there is no socket to hand out.
int AMDServiceConnectionGetSocket(AMDServiceConnectionRef)
{
    return -1;
}
void* AMDServiceConnectionGetSecureIOContext(AMDServiceConnectionRef)
{
    return nullptr;
}

// Clears the out-connection, when given, and fails like every AFC entry here.
int AFCConnectionOpen(int, uint32_t, AFCConnectionRef* connection)
{
    if (connection) *connection = nullptr;
    return kAMDUnsupported;
}

int AFCConnectionClose(AFCConnectionRef)
{
    return kAMDUnsupported;
}

int AFCFileInfoOpen(AFCConnectionRef, const char*, AFCDictionaryRef* info)
{
    if (info) *info = nullptr;
    return kAMDUnsupported;
}

// Clears the key and the value separately, each only when its pointer is given.
int AFCKeyValueRead(AFCDictionaryRef, char** key, char** value)
{
    if (key) *key = nullptr;
    if (value) *value = nullptr;
    return kAMDUnsupported;
}

int AFCDirectoryOpen(AFCConnectionRef, const char*, AFCDirectoryRef* directory)
{
    if (directory) *directory = nullptr;
    return kAMDUnsupported;
}

// A file reference is a number rather than a pointer, so it is cleared to 0.
int AFCFileRefOpen(AFCConnectionRef, const char*, uint64_t, AFCFileRef* file)
{
    if (file) *file = 0;
    return kAMDUnsupported;
}

// Sets *length to 0 to report that no bytes were read.
int AFCFileRefRead(AFCConnectionRef, AFCFileRef, void*, size_t* length)
{
    if (length) *length = 0;
    return kAMDUnsupported;
}

// Writing and closing fail without side effects.
int AFCFileRefWrite(AFCConnectionRef, AFCFileRef, const void*, size_t)
{
    return kAMDUnsupported;
}
int AFCFileRefClose(AFCConnectionRef, AFCFileRef)
{
    return kAMDUnsupported;
}
