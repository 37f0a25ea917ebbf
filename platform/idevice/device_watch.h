// Device arrival and removal through usbmuxd. One watch holds one libimobiledevice
// subscription however often it is subscribed to, and hands its events to the subscribers
// on its own delivery thread, so a subscriber may take its time (open a session, read
// values) without holding up usbmuxd's event thread. A daemon on a socket named by
// USBMUXD_SOCKET_ADDRESS that starts after the subscription, or comes back, is subscribed
// to again (libusbmuxd does so by itself only for the default socket).
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/idevice/usbmuxd_socket_watch.h"
#include "platform/idevice/watched_device.h"

enum class DeviceEvent : int { Attached = 1, Detached = 2 };

using DeviceEventCallback = void (*)(WatchedDevice* device, DeviceEvent event, void* context);

class DeviceWatch {
public:
    DeviceWatch() = default;
    // Ends the subscription and the delivery thread; no callback runs afterwards.
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // Adds the subscriber and announces every attached device to it. Subscribing the same
    // callback and context again adds nothing: it announces the attached devices once more
    // (unless USBMUXD_SOCKET_ADDRESS names another daemon by now, which is subscribed to
    // anew). 0 on success, else the libimobiledevice error of the subscription.
    int Subscribe(DeviceEventCallback callback, void* context);

private:
    struct Subscriber {
        DeviceEventCallback callback;
        void* context;
        bool operator==(const Subscriber&) const = default;
    };
    struct Delivery {
        WatchedDevice* device;
        DeviceEvent event;
        bool toAll;
        Subscriber target;  // when not toAll
    };

    static void OnEvent(const idevice_event_t* event, void* self);
    // A new daemon on the named socket: subscribed to anew.
    void Resubscribe();
    // Ends the subscription there is (the devices of its daemon are gone) and subscribes;
    // the caller holds m_subscriptionMutex.
    int SubscribeAnew();
    void Handle(const idevice_event_t& event);
    void DeliverLoop();
    void AnnounceAttachedTo(const Subscriber& subscriber);  // caller holds m_mutex
    WatchedDevice* DeviceFor(const std::string& udid);     // caller holds m_mutex

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<Delivery> m_queue;
    std::vector<Subscriber> m_subscribers;
    std::map<std::string, std::unique_ptr<WatchedDevice>> m_devices;
    bool m_stopping = false;
    std::thread m_deliveryThread;
    // Taken around libimobiledevice's subscribe and unsubscribe, never by its event thread;
    // guards the two members below.
    std::mutex m_subscriptionMutex;
    bool m_subscribed = false;
    std::unique_ptr<UsbmuxdSocketWatch> m_socketWatch;  // while a named socket is used
};
