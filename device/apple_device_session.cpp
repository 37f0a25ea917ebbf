#include "device/apple_device_session.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "device/apple_library.h"
#include "device/cf_helpers.h"
#include "device/connect_hook_check.h"
#include "foundation/text/encoding.h"
#include "foundation/diagnostics/log.h"
#include "foundation/diagnostics/seh_exception.h"
#include "platform/idevice/connect_scope.h"
#include "platform/idevice/held_connections.h"
#include "platform/idevice/silence_watch.h"
#include "platform/idevice/wake_signal.h"
#include "platform/idevice/watched_waits.h"

namespace {

constexpr int kUsbInterface = 1;
constexpr std::size_t kValueBufferBytes = 260;

struct Registration {
    DeviceNotificationHandler handler = nullptr;
    void* context = nullptr;
};

// Written when the main window is created, before the first subscription; read after.
Registration theArrival;
Registration theRemoval;

// Whether notifications reach the handlers, and how many are being handled. The watch
// delivers them one at a time, on its thread: the connections its handling opens (the
// device's facts are read there) are held from their connect, shut down by the end of the
// notifications or once its device has answered nothing for the no-answer bound, counted anew
// from each answer (the handling is all waits on the device: it reads a few values), which
// alone bounds libusbmuxd's waits in it. Then the handling opens no more: its device would
// answer them no more than the ones shut. Without the connect hook the handling could shut
// none of them: it talks to no device, and its arrival handler reads nothing.
struct Handling {
    std::mutex lock;
    std::condition_variable idle;
    bool ended = false;
    int running = 0;
    bool (*hookInPlace)() = &ConnectHookInPlace;
    bool refused = false;  // the running handling talks to no device
    CHeldConnections connections;
    // Signalled once the running handling is cut: ends its waits on usbmuxd.
    const CWakeSignal wake;
    CSilenceWatch silence{kNoAnswerBound, [this] { Cut(); }};

    void Cut()
    {
        connections.ShutAll(true);
        wake.Signal();
    }
    // Under lock, as a handling begins.
    void BeginLocked()
    {
        connections.Reset();
        wake.Drain();
    }
};

// Never destroyed: the notification thread may use it until the process ends.
Handling& TheHandling()
{
    static Handling& handling = *new Handling;
    return handling;
}

// How long the end of the notifications waits for the handling it cut short to return.
constexpr std::chrono::seconds kEndWait{1};

// One notification's handling: its connections held, its device's silence watched.
class HandlingScope {
public:
    explicit HandlingScope(Handling& handling)
        : m_handling(handling), m_connects(&handling.connections), m_waits(handling.silence, handling.wake.Fd())
    {
        // The handling is all waits on its device.
        m_handling.silence.Begin();
        m_handling.silence.WaitBegins();
    }
    ~HandlingScope()
    {
        m_handling.silence.WaitEnds();
        m_handling.silence.End();
        m_handling.connections.ReleaseAll();
    }
    HandlingScope(const HandlingScope&) = delete;
    HandlingScope& operator=(const HandlingScope&) = delete;

private:
    Handling& m_handling;
    const CConnectScope m_connects;
    const CWatchedWaits m_waits;
};

bool AttachedOverUsb(AMDeviceRef device)
{
    const AppleEntryPoints& am = theAppleEntryPoints;
    return am.AMDeviceGetInterfaceType && am.AMDeviceGetInterfaceType(device) == kUsbInterface;
}

// Whether the device answered a step; its answers (asked only in a handling) count its
// silence anew.
bool Heard(bool answered)
{
    if (answered) TheHandling().silence.Heard();
    return answered;
}

void CopyToField(const std::wstring& text, wchar_t* field)
{
    const std::size_t length = std::min(text.size(), kIdentityFieldLength - 1);
    std::copy_n(text.begin(), length, field);
    field[length] = L'\0';
}

// The identifiers and versions are ASCII: each byte becomes one character.
std::wstring AsciiToWide(const char* text)
{
    std::wstring wide;
    for (; *text; ++text) wide.push_back(static_cast<unsigned char>(*text));
    return wide;
}

// Takes over the copied string into the field through convert; none leaves the field.
int TakeText(CFTypeRef copied, wchar_t* field, std::wstring (*convert)(const char*))
{
    const ScopedCFType value(copied);
    if (!value.Get()) return 1;
    char buffer[kValueBufferBytes] = {};
    CopyCFStringUtf8(value.Get(), buffer, sizeof buffer);
    CopyToField(convert(buffer), field);
    return 1;
}

// Reads the value of key into the field through convert; a missing value leaves the field.
int ReadValue(AMDeviceRef device, const char* key, wchar_t* field, std::wstring (*convert)(const char*))
{
    const AppleEntryPoints& am = theAppleEntryPoints;
    if (!am.AMDeviceCopyValue || !am.__CFStringMakeConstantString) return 1;
    const CFTypeRef value = am.AMDeviceCopyValue(device, nullptr, am.__CFStringMakeConstantString(key));
    Heard(value != nullptr);
    return TakeText(value, field, convert);
}

}  // namespace

int SetDeviceArrivalHandler(DeviceNotificationHandler handler, void* context, std::chrono::milliseconds noAnswerBound,
                            std::shared_ptr<const CSilenceClock> clock, bool (*hookInPlace)())
{
    theArrival = {handler, context};
    std::lock_guard guard(TheHandling().lock);
    TheHandling().ended = false;
    TheHandling().hookInPlace = hookInPlace;
    TheHandling().connections.Reset();
    TheHandling().silence.SetBound(noAnswerBound);
    TheHandling().silence.SetClock(std::move(clock));
    return 1;
}

CSilenceWatch* DeviceHandlingSilence()
{
    return &TheHandling().silence;
}

bool DeviceHandlingRefused()
{
    std::lock_guard guard(TheHandling().lock);
    return TheHandling().refused;
}

bool EndDeviceNotifications()
{
    Handling& handling = TheHandling();
    std::unique_lock guard(handling.lock);
    handling.ended = true;
    // The device's reads end at once, and no new connection opens.
    handling.Cut();
    return handling.idle.wait_for(guard, kEndWait, [&] { return handling.running == 0; });
}

int SetDeviceRemovalHandler(DeviceNotificationHandler handler, void* context)
{
    theRemoval = {handler, context};
    return 1;
}

int SubscribeDeviceNotifications()
{
    if (theAppleEntryPoints.AMDeviceNotificationSubscribe) {
        AMDeviceNotificationRef notification = nullptr;
        theAppleEntryPoints.AMDeviceNotificationSubscribe(&OnAppleDeviceNotification, 0, 0, nullptr, &notification);
    }
    return 1;
}

void OnAppleDeviceNotification(AMDeviceNotificationInfo* info, void*)
{
    if (!info) return;
    Handling& handling = TheHandling();
    bool (*hookInPlace)() = nullptr;
    {
        std::lock_guard guard(handling.lock);
        if (handling.ended) return;
        ++handling.running;
        // Under the lock, so that the refusal of the notifications' end is never undone.
        handling.BeginLocked();
        hookInPlace = handling.hookInPlace;
    }
    {
        const HandlingScope scope(handling);
        if (info->message == kAMDDeviceAttached) {
            const bool held = DeviceConnectionsHeld("the device that arrived is not read", hookInPlace);
            {
                std::lock_guard guard(handling.lock);
                handling.refused = !held;
            }
            if ((held ? ValidateAppleDevice(info->device) : AttachedOverUsb(info->device)) && theArrival.handler)
                theArrival.handler(info->device, theArrival.context);
        } else if (info->message == kAMDDeviceDetached) {
            if (theRemoval.handler) theRemoval.handler(info->device, theRemoval.context);
        }
    }
    std::lock_guard guard(handling.lock);
    --handling.running;
    handling.idle.notify_all();
}

bool ValidateAppleDevice(AMDeviceRef device)
{
    const AppleEntryPoints& am = theAppleEntryPoints;
    try {
        wchar_t scratch[kIdentityFieldLength] = {};
        if (am.AMDeviceConnect) Heard(am.AMDeviceConnect(device) == 0);
        if (am.AMDeviceIsPaired) Heard(am.AMDeviceIsPaired(device) == 1);
        if (am.AMDeviceValidatePairing) Heard(am.AMDeviceValidatePairing(device) == 0);
        if (am.AMDeviceStartSession) Heard(am.AMDeviceStartSession(device) == 0);
        ReadAppleSerialNumber(device, scratch);
        if (am.AMDeviceStopSession) Heard(am.AMDeviceStopSession(device) == 0);
        if (am.AMDeviceDisconnect) am.AMDeviceDisconnect(device);
        return AttachedOverUsb(device);
    } catch (const CSEHException&) {
        return false;
    }
}

bool OpenAppleDevice(AMDeviceRef device)
{
    const AppleEntryPoints& am = theAppleEntryPoints;
    DebugTrace(L"打开设备...\r\n");
    if (!am.AMDeviceConnect || !Heard(am.AMDeviceConnect(device) == 0)) return false;
    if (!am.AMDeviceIsPaired || !Heard(am.AMDeviceIsPaired(device) == 1)) return false;
    if (!am.AMDeviceValidatePairing || !Heard(am.AMDeviceValidatePairing(device) == 0)) return false;
    return am.AMDeviceStartSession && Heard(am.AMDeviceStartSession(device) == 0);
}

int CloseAppleDevice(AMDeviceRef device)
{
    const AppleEntryPoints& am = theAppleEntryPoints;
    DebugTrace(L"关闭设备...\r\n");
    if (am.AMDeviceStopSession) am.AMDeviceStopSession(device);
    if (am.AMDeviceDisconnect) am.AMDeviceDisconnect(device);
    return 1;
}

int ReadAppleDeviceIdentity(AMDeviceRef device, AppleDeviceIdentity& identity)
{
    ReadAppleDeviceName(device, identity.deviceName);
    ReadAppleDeviceUdid(device, identity.uniqueDeviceId);
    ReadAppleProductType(device, identity.productType);
    ReadAppleProductVersion(device, identity.productVersion);
    ReadAppleSerialNumber(device, identity.serialNumber);
    return 1;
}

int ReadAppleDeviceName(AMDeviceRef device, wchar_t* field)
{
    return ReadValue(device, "DeviceName", field, &Utf8ZToCString);
}

int ReadAppleDeviceUdid(AMDeviceRef device, wchar_t* field)
{
    return ReadValue(device, "UniqueDeviceID", field, &AsciiToWide);
}

int ReadAppleDeviceIdentifier(AMDeviceRef device, wchar_t* field)
{
    const AppleEntryPoints& am = theAppleEntryPoints;
    if (!am.AMDeviceCopyDeviceIdentifier) return 1;
    return TakeText(am.AMDeviceCopyDeviceIdentifier(device), field, &AsciiToWide);
}

int ReadAppleProductType(AMDeviceRef device, wchar_t* field)
{
    return ReadValue(device, "ProductType", field, &AsciiToWide);
}

int ReadAppleProductVersion(AMDeviceRef device, wchar_t* field)
{
    return ReadValue(device, "ProductVersion", field, &AsciiToWide);
}

int ReadAppleSerialNumber(AMDeviceRef device, wchar_t* field)
{
    return ReadValue(device, "SerialNumber", field, &AsciiToWide);
}
