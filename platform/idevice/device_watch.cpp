#include "platform/idevice/device_watch.h"

#include <algorithm>

DeviceWatch::~DeviceWatch()
{
    bool subscribed;
    {
        std::lock_guard lock(m_mutex);
        subscribed = m_subscribed;
    }
    if (subscribed) idevice_event_unsubscribe();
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
    std::unique_lock lock(m_mutex);
    if (std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) == m_subscribers.end())
        m_subscribers.push_back(subscriber);
    if (m_subscribed) {
        AnnounceAttachedTo(subscriber);
        return IDEVICE_E_SUCCESS;
    }
    if (!m_deliveryThread.joinable()) m_deliveryThread = std::thread([this] { DeliverLoop(); });
    // The subscription reports the devices already attached, to every subscriber.
    lock.unlock();
    const int result = idevice_event_subscribe(&DeviceWatch::OnEvent, this);
    lock.lock();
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
