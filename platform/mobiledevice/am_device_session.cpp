// Device notifications and sessions over the device watch (libimobiledevice and usbmuxd).
// A device reference is the watch's device object, which lives for the process.
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/plist/cf_object.h"
#include "platform/plist/cf_text.h"
#include "platform/idevice/device_watch.h"
#include "platform/mobiledevice/am_types.h"

// What the notification handle stands for: one subscriber of the process's watch.
struct AmNotificationObject {
    // Called on each attach or detach event with the subscriber's context.
    AMDeviceNotificationCallback callback;
    void* context;
};

namespace {

// The process's watch and its subscribers. Never destroyed: notifications may arrive
// until the process ends.
struct Notifications {
    DeviceWatch watch;
    std::mutex mutex;
    // Keyed by (callback, context), so a repeated subscription reuses one object and handle;
    // unique_ptr keeps each object's address fixed as the map grows, and no entry is ever erased,
    // so handles already given out stay valid.
    std::map<std::pair<AMDeviceNotificationCallback, void*>, std::unique_ptr<AmNotificationObject>> subscribers;
};

Notifications& TheNotifications()
{
    // Built once on the first call, with the thread-safe initialization of a function-local
    // static, and never deleted.
    static Notifications* notifications = new Notifications;
    return *notifications;
}

void Deliver(WatchedDevice* device, DeviceEvent event, void* subscriber)
{
    // subscriber is the AmNotificationObject passed to watch.Subscribe; the WatchedDevice pointer
    // itself becomes the AMDeviceRef, and the event's numeric value is passed unchanged as the
    // message.
    auto* target = static_cast<AmNotificationObject*>(subscriber);
    AMDeviceNotificationInfo info{reinterpret_cast<AMDeviceRef>(device), static_cast<uint32_t>(event)};
    target->callback(&info, target->context);
}

WatchedDevice* AsDevice(AMDeviceRef device)
{
    // Reverses the cast in Deliver, so a ref only stands for a device when it came from a
    // notification.
    return reinterpret_cast<WatchedDevice*>(device);
}

// A device value as the CoreFoundation stand-in's object; null for kinds no caller reads.
CFTypeRef ToCfValue(plist_t value)
{
    // Strings, unsigned integers and booleans are converted; strings and numbers are new objects
    // for the caller, booleans the shared true and false objects.
    switch (plist_get_node_type(value)) {
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(value, &length);
            // A null text pointer becomes an empty string, and the text goes through CfRepairUtf8
            // before the object is built.
            return new CfString(CfRepairUtf8(std::string_view(text ? text : "", text ? length : 0)), false);
        }
        case PLIST_UINT: {
            uint64_t number = 0;
            plist_get_uint_val(value, &number);
            return static_cast<CfObject*>(new CfNumber(static_cast<int64_t>(number)));
        }
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(value, &flag);
            return flag ? static_cast<CfObject*>(CfTrue()) : CfFalse();
        }
        default:
            return nullptr;
    }
}

}  // namespace

int AMDeviceNotificationSubscribe(AMDeviceNotificationCallback callback, uint32_t, uint32_t, void* context,
                                  AMDeviceNotificationRef* notification)
{
    // Cleared first so every failure path leaves the out-parameter null.
    if (notification) *notification = nullptr;
    if (!callback) return kAMDUnsupported;
    Notifications& notifications = TheNotifications();
    AmNotificationObject* subscriber;
    {
        std::lock_guard lock(notifications.mutex);
        // operator[] inserts an empty slot for a new pair, which the next line fills.
        auto& slot = notifications.subscribers[{callback, context}];
        if (!slot) slot.reset(new AmNotificationObject{callback, context});
        subscriber = slot.get();
    }
    // Called outside the lock; a nonzero result is returned as it stands rather than mapped to a
    // kAMD code.
    const int result = notifications.watch.Subscribe(&Deliver, subscriber);
    if (result == 0 && notification) *notification = subscriber;
    return result == 0 ? kAMDSuccess : result;
}

int AMDeviceConnect(AMDeviceRef device)
{
    // A null device gives kAMDNoDevice here and in the calls below; others delegate to the device.
    return device ? AsDevice(device)->Connect() : kAMDNoDevice;
}
int AMDeviceDisconnect(AMDeviceRef device)
{
    return device ? AsDevice(device)->Disconnect() : kAMDNoDevice;
}
int AMDeviceIsPaired(AMDeviceRef device)
{
    // A null device reads as unpaired rather than as an error.
    return device && AsDevice(device)->IsPaired() ? 1 : 0;
}
int AMDeviceValidatePairing(AMDeviceRef device)
{
    return device ? AsDevice(device)->ValidatePairing() : kAMDNoDevice;
}
int AMDeviceStartSession(AMDeviceRef device)
{
    return device ? AsDevice(device)->StartSession() : kAMDNoDevice;
}
int AMDeviceStopSession(AMDeviceRef device)
{
    return device ? AsDevice(device)->StopSession() : kAMDNoDevice;
}
int AMDeviceGetInterfaceType(AMDeviceRef device)
{
    // A null device gives kAMDInterfaceUnknown.
    return device ? static_cast<int>(AsDevice(device)->Interface()) : kAMDInterfaceUnknown;
}

CFStringRef AMDeviceCopyDeviceIdentifier(AMDeviceRef device)
{
    if (!device) return nullptr;
    auto* identifier = new CfString(AsDevice(device)->Udid(), false);
    // The new object belongs to the caller; the casts go through void* to turn the CfObject
    // pointer into the opaque CFStringRef.
    return static_cast<CFStringRef>(static_cast<const void*>(static_cast<CfObject*>(identifier)));
}

CFTypeRef AMDeviceCopyValue(AMDeviceRef device, CFStringRef domain, CFStringRef key)
{
    // A key that is not a string gives null, while a domain that is not a string is taken as null,
    // the main domain.
    auto* keyText = AsKind<CfString>(key, CfKind::String);
    auto* domainText = AsKind<CfString>(domain, CfKind::String);
    if (!device || !keyText) return nullptr;
    plist_t value = AsDevice(device)->CopyValue(domainText ? domainText->utf8.data() : nullptr, keyText->utf8.data());
    if (!value) return nullptr;
    // owned holds the node until the function returns, so ToCfValue reads it while it is still
    // held and builds its own object from it.
    const PlistNodePtr owned(value);
    return ToCfValue(value);
}
