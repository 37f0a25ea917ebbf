#include "platform/idevice/silence_watch.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

CSilenceWatch::CSilenceWatch(std::chrono::milliseconds bound, std::function<void()> onSilence)
    : m_bound(bound), m_onSilence(std::move(onSilence))
{
}

CSilenceWatch::~CSilenceWatch()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void CSilenceWatch::Begin()
{
    std::lock_guard lock(m_mutex);
    m_working = true;
    m_ownerWait = false;
    m_told = false;
    Heard();
    if (!m_thread.joinable()) m_thread = std::thread(&CSilenceWatch::Watch, this);
    m_changed.notify_all();
}

void CSilenceWatch::End()
{
    std::lock_guard lock(m_mutex);
    m_working = false;
    m_ownerWait = false;
    m_changed.notify_all();
}

void CSilenceWatch::Heard() const
{
    m_heard = Clock::now().time_since_epoch().count();
}

void CSilenceWatch::SetOwnerWait(bool waiting)
{
    std::lock_guard lock(m_mutex);
    m_ownerWait = waiting;
    if (!waiting) Heard();
    m_changed.notify_all();
}

bool CSilenceWatch::Silenced() const
{
    std::lock_guard lock(m_mutex);
    return m_told;
}

void CSilenceWatch::SetBound(std::chrono::milliseconds bound)
{
    std::lock_guard lock(m_mutex);
    m_bound = bound;
    m_changed.notify_all();
}

void CSilenceWatch::Watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_ending) {
        if (!m_working || m_ownerWait || m_told) {
            m_changed.wait(lock);
            continue;
        }
        const Clock::time_point deadline = Clock::time_point(Clock::duration(m_heard.load())) + m_bound;
        if (Clock::now() < deadline) {
            m_changed.wait_until(lock, deadline);
            continue;
        }
        m_told = true;
        m_onSilence();
    }
}
