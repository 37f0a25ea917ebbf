// Device notifications and sessions. No device layer sits under the stand-in yet, so it
// knows no device: a subscription is accepted and never reports one.
#include "platform/mobiledevice/am_types.h"

int AMDeviceNotificationSubscribe(AMDeviceNotificationCallback, uint32_t, uint32_t, void*,
                                  AMDeviceNotificationRef* notification)
{
    if (notification) *notification = nullptr;
    return kAMDSuccess;
}

int AMDeviceConnect(AMDeviceRef)
{
    return kAMDNoDevice;
}
int AMDeviceDisconnect(AMDeviceRef)
{
    return kAMDNoDevice;
}
int AMDeviceIsPaired(AMDeviceRef)
{
    return 0;
}
int AMDeviceValidatePairing(AMDeviceRef)
{
    return kAMDNoDevice;
}
int AMDeviceStartSession(AMDeviceRef)
{
    return kAMDNoDevice;
}
int AMDeviceStopSession(AMDeviceRef)
{
    return kAMDNoDevice;
}
int AMDeviceGetInterfaceType(AMDeviceRef)
{
    return kAMDInterfaceUnknown;
}
CFTypeRef AMDeviceCopyValue(AMDeviceRef, CFStringRef, CFStringRef)
{
    return nullptr;
}
