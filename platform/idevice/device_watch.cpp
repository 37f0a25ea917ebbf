#include "platform/idevice/device_watch.h"

#include <algorithm>

DeviceWatch::~DeviceWatch()
{
    // Its thread may be waiting for the subscription lock: ended without holding it.
    std::unique_ptr<UsbmuxdSocketWatch> socketWatch;
    {
        std::lock_guard subscription(m_subscriptionMutex);
        socketWatch = std::move(m_socketWatch);
    }
    socketWatch.reset();
    {
        std::lock_guard subscription(m_subscriptionMutex);
        if (m_subscribed) idevice_event_unsubscribe();
    }
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_queued.notify_all();
    if (m_deliveryThread.joinable()) m_deliveryThread.join();
}

int DeviceWatch::Subscribe(DeviceEventCallback callback, void* context)
{
    const Subscriber subscriber{callback, context};
    {
        std::lock_guard lock(m_mutex);
        if (std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) == m_subscribers.end())
            m_subscribers.push_back(subscriber);
        if (!m_deliveryThread.joinable()) m_deliveryThread = std::thread([this] { DeliverLoop(); });
    }
    std::unique_ptr<UsbmuxdSocketWatch> previousWatch;  // ends after the lock is given back
    std::lock_guard subscription(m_subscriptionMutex);
    // The daemon the environment names now; another one than before is subscribed to anew.
    const std::optional<std::string> path = UsbmuxdSocketWatch::NamedSocketPath();
    const std::string watched = m_socketWatch ? m_socketWatch->Path() : std::string();
    const bool otherDaemon = path.value_or(std::string()) != watched;
    if (otherDaemon) {
        previousWatch = std::move(m_socketWatch);
        if (path) m_socketWatch = std::make_unique<UsbmuxdSocketWatch>(*path, [this] { Resubscribe(); });
    }
    if (m_subscribed && !otherDaemon) {
        std::lock_guard lock(m_mutex);
        AnnounceAttachedTo(subscriber);
        return IDEVICE_E_SUCCESS;
    }
    // The subscription reports the devices already attached, to every subscriber.
    return SubscribeAnew();
}

void DeviceWatch::Resubscribe()
{
    std::lock_guard subscription(m_subscriptionMutex);
    SubscribeAnew();
}

int DeviceWatch::SubscribeAnew()
{
    if (m_subscribed) {
        idevice_event_unsubscribe();
        std::lock_guard lock(m_mutex);
        for (const auto& [udid, device] : m_devices) {
            const bool wasAttached = device->IsAttached();
            device->MarkDetached(DeviceInterface::Usb);
            device->MarkDetached(DeviceInterface::Network);
            if (wasAttached) m_queue.push_back({device.get(), DeviceEvent::Detached, true, {}});
        }
        m_queued.notify_one();
    }
    const int result = idevice_event_subscribe(&DeviceWatch::OnEvent, this);
    m_subscribed = result == IDEVICE_E_SUCCESS;
    return result;
}

void DeviceWatch::OnEvent(const idevice_event_t* event, void* self)
{
    if (event && event->udid) static_cast<DeviceWatch*>(self)->Handle(*event);
}

void DeviceWatch::Handle(const idevice_event_t& event)
{
    const DeviceInterface over =
        event.conn_type == CONNECTION_NETWORK ? DeviceInterface::Network : DeviceInterface::Usb;
    std::lock_guard lock(m_mutex);
    WatchedDevice* device = DeviceFor(event.udid);
    if (event.event == IDEVICE_DEVICE_ADD && device->MarkAttached(over))
        m_queue.push_back({device, DeviceEvent::Attached, true, {}});
    else if (event.event == IDEVICE_DEVICE_REMOVE && device->MarkDetached(over))
        m_queue.push_back({device, DeviceEvent::Detached, true, {}});
    else
        return;
    m_queued.notify_one();
}

void DeviceWatch::AnnounceAttachedTo(const Subscriber& subscriber)
{
    for (const auto& [udid, device] : m_devices)
        if (device->IsAttached()) m_queue.push_back({device.get(), DeviceEvent::Attached, false, subscriber});
    m_queued.notify_one();
}

WatchedDevice* DeviceWatch::DeviceFor(const std::string& udid)
{
    std::unique_ptr<WatchedDevice>& device = m_devices[udid];
    if (!device) device = std::make_unique<WatchedDevice>(udid);
    return device.get();
}

void DeviceWatch::DeliverLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping) return;
        const Delivery delivery = m_queue.front();
        m_queue.pop_front();
        const std::vector<Subscriber> targets = delivery.toAll ? m_subscribers : std::vector{delivery.target};
        lock.unlock();
        for (const Subscriber& target : targets) target.callback(delivery.device, delivery.event, target.context);
        lock.lock();
    }
}
