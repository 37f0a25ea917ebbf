// [SECTION] the device library's callbacks and the connect worker. They run on the device
// library's notification thread: they read the connected device, clear the backup flag and
// post; the window is looked up under the registration's lock, so a window that is going
// away is never touched.
#include "ui/mainframe/main_frame.h"

#include <mutex>

#include "device/apple_device_session.h"
#include "device/device_facts.h"
#include "foundation/settings/window_messages.h"
#include "platform/text/utf.h"
#include "ui/mainframe/road/device_texts.h"
#include "update/update.h"

// The window the callbacks reach. The notification thread may call them at any time, so the
// window is looked up under a lock that the window's end takes too.
struct CMainFrame::DeviceRegistration {
    std::mutex lock;
    CMainFrame* window = nullptr;
};

namespace {

std::wstring WideOf(const char* utf8) { return utf8 != nullptr ? Utf8ToWide(utf8) : std::wstring(); }

// The device's id as the device list gives it, without asking the device.
std::wstring ListedIdOf(AMDeviceRef device)
{
    wchar_t udid[kIdentityFieldLength] = {};
    ReadAppleDeviceIdentifier(device, udid);
    return udid;
}

}  // namespace

void CMainFrame::BindDeviceCallbacks(CMainFrame* frame)
{
    static DeviceRegistration registration;
    {
        std::lock_guard<std::mutex> guard(registration.lock);
        registration.window = frame;
    }
    if (frame == nullptr) {
        // Nothing of a device is read for the window after its end.
        EndDeviceNotifications();
        return;
    }
    SetDeviceArrivalHandler(&CMainFrame::OnDeviceArrivedCallback, &registration, kNoAnswerBound,
                            frame->m_deviceSilenceClock, frame->m_connectHookInPlace);
    SetDeviceRemovalHandler(&CMainFrame::OnDeviceRemovedCallback, &registration);
}

void CMainFrame::OnDeviceArrivedCallback(AMDeviceRef device, void* context)
{
    auto* registration = static_cast<DeviceRegistration*>(context);
    HWND window = nullptr;
    {
        std::lock_guard<std::mutex> guard(registration->lock);
        if (registration->window != nullptr) window = registration->window->m_workerWindow.load();
    }
    // The facts take a while to read: no lock is held meanwhile, and a post to a window that
    // has gone is dropped with its record freed.
    if (window != nullptr) OnDeviceArrived(device, window);
}

void CMainFrame::OnDeviceRemovedCallback(AMDeviceRef device, void* context)
{
    auto* registration = static_cast<DeviceRegistration*>(context);
    std::lock_guard<std::mutex> guard(registration->lock);
    CMainFrame* frame = registration->window;
    if (frame == nullptr || device == nullptr) return;
    if (device == frame->m_connectedDevice.load()) frame->m_backupDone = false;
    // Every device's: one the window does not show may still be waited for (its encryption).
    ::PostMessage(frame->m_workerWindow.load(), WM_DEVICE_REMOVED, reinterpret_cast<WPARAM>(device), 0);
}

void CMainFrame::OnDeviceArrived(AMDeviceRef device, HWND window)
{
    auto record = std::make_unique<DeviceConnectInfo>();
    if (DeviceHandlingRefused()) {
        record->device = device;
        record->UniqueDeviceID = ListedIdOf(device);
        record->result = kDeviceFactsUnheld;
        PostPayload(window, WM_DEVICE_INFO, std::move(record));
        return;
    }
    if (theUpdate.GetIMobile() != 0) {
        // The read may take up to its bound: meanwhile the page says that a device is here.
        ::PostMessage(window, WM_DEVICE_READING, reinterpret_cast<WPARAM>(device), 0);
        int result = 0;
        const DeviceFactsPtr facts{QueryDeviceFacts(result, DeviceHandlingSilence())};
        // A device that refused keeps its reference too: the prompt about it goes with it.
        record->device = device;
        LPARAM idOnly = 0;
        if (facts) {
            record->UniqueDeviceID = WideOf(facts->uniqueDeviceId);
            record->DeviceName = StraightenDeviceName(WideOf(facts->deviceName));
            record->ProductType = WideOf(facts->productType);
            record->SerialNumber = WideOf(facts->serialNumber);
            record->ProductVersion = WideOf(facts->productVersion);
            record->usedSize = facts->usedBytes;
        } else if (result == kDeviceFactsOk || result == kDeviceFactsNoAnswer) {
            // No facts without a pairing problem: another device is attached too (its backup
            // may run), or this one answered nothing. Either is known by its id alone.
            record->UniqueDeviceID = ListedIdOf(device);
            if (result == kDeviceFactsOk) idOnly = kDeviceIdOnly;
        }
        record->result = result;
        PostPayload(window, WM_DEVICE_INFO, std::move(record), idOnly);
        return;
    }
    AMDeviceRef appleDevice = device;
    if (!OpenAppleDevice(appleDevice)) return;
    AppleDeviceIdentity identity{};
    ReadAppleDeviceIdentity(appleDevice, identity);
    record->device = device;
    record->UniqueDeviceID = identity.uniqueDeviceId;
    record->DeviceName = StraightenDeviceName(identity.deviceName);
    record->SerialNumber = identity.serialNumber;
    record->ProductType = identity.productType;
    record->ProductVersion = identity.productVersion;
    PostPayload(window, WM_DEVICE_INFO, std::move(record));
    CloseAppleDevice(appleDevice);
}
