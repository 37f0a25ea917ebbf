/*
 * Implements FakeMessageBreak as a handle to shared state that its watch lambda also holds, so the
 * device's threads and the test see one record even if the break object goes away first. The watch
 * is called for each message point. It compares the point with the chosen one and takes snapshots
 * there, then either runs the action or falls silent and blocks the device's thread until Release.
 * The test waits with WaitForSilence, reads the recorded flags and request names, and must call
 * Release for every silence.
 */
#include "device/tests/fakedevice/fake_message_break.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

// The dictionary of a device-link "DLMessageProcessMessage", or null for any other message.
plist_t ProcessMessageBody(plist_t message)
{
    if (!message || plist_get_node_type(message) != PLIST_ARRAY || plist_array_get_size(message) < 2) return nullptr;
    plist_t name = plist_array_get_item(message, 0);
    if (plist_get_node_type(name) != PLIST_STRING) return nullptr;
    const char* text = plist_get_string_ptr(name, nullptr);
    if (!text || std::string(text) != "DLMessageProcessMessage") return nullptr;
    plist_t body = plist_array_get_item(message, 1);
    return plist_get_node_type(body) == PLIST_DICT ? body : nullptr;
}

}  // namespace

// Every field is guarded by mutex. changed wakes both WaitForSilence and a device thread held in a
// silence.
struct FakeMessageBreak::State {
    FakeMessagePoint at;
    std::function<bool()> action;
    std::optional<FakeSilence> silence;
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool silent = false;
    bool released = false;
    bool reached = false;
    bool backupOpen = false;
    bool backupOpenBefore = false;
    bool refused = false;
    bool refusedBefore = false;
    std::vector<std::string> requestsAfter;
};

FakeMessageBreak::FakeMessageBreak(FakeMessagePoint at, std::function<bool()> action)
    : m_state(std::make_shared<State>())
{
    m_state->at = at;
    m_state->action = std::move(action);
}

FakeMessageBreak::FakeMessageBreak(FakeMessagePoint at, FakeSilence silence) : m_state(std::make_shared<State>())
{
    m_state->at = std::move(at);
    m_state->silence = silence;
}

bool FakeMessageBreak::WaitForSilence(std::chrono::milliseconds wait) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, wait, [this] { return m_state->silent; });
}

void FakeMessageBreak::Release() const
{
    std::lock_guard lock(m_state->mutex);
    m_state->released = true;
    m_state->changed.notify_all();
}

FakeMessageWatch FakeMessageBreak::Watch() const
{
    return [state = m_state](const FakeMessagePoint& point, plist_t message) {
        const bool backup = point.channel == FakeChannel::kBackup;
        plist_t body = backup ? ProcessMessageBody(message) : nullptr;
        const bool kind = point.channel == state->at.channel && point.direction == state->at.direction;
        const bool here = kind && point.index == state->at.index;
        // kLasting also covers later points: with at.index 3, indices 4 and 5 of the same channel
        // and direction fall silent too, but index 2 does not.
        const bool lasting = state->silence == FakeSilence::kLasting && kind && point.index > state->at.index;
        {
            std::lock_guard lock(state->mutex);
            if (here) {
                state->reached = true;
                // The snapshots are taken before this message updates backupOpen or refused, so
                // the point's own message never counts as before it.
                state->backupOpenBefore = state->backupOpen;
                state->refusedBefore = state->refused;
            } else if (body && point.direction == FakeDirection::kReceive && state->reached) {
                state->requestsAfter.push_back(PlistString(body, "MessageName"));
            }
            // Any message on the backup channel, in either direction, marks the channel open from
            // then on.
            state->backupOpen = state->backupOpen || backup;
        }
        if ((here && state->silence) || lasting) {
            // Receives have no writer, so only a send can put out half or all of its frame before
            // the silence.
            if ((*state->silence == FakeSilence::kHalf || *state->silence == FakeSilence::kSilentAfter) && point.write)
                point.write(*state->silence == FakeSilence::kSilentAfter);
            std::unique_lock lock(state->mutex);
            state->silent = true;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released; });
            // Once released, false makes the stream shut the socket down, ending the connection.
            return false;
        }
        if (here && !state->action()) return false;
        // This check runs after the action, so an error answer sent at the point counts for
        // Refused but not for RefusedBefore.
        if (body && point.direction == FakeDirection::kSend && PlistUint(body, "ErrorCode", 0) != 0) {
            std::lock_guard lock(state->mutex);
            state->refused = true;
        }
        return true;
    };
}

bool FakeMessageBreak::Reached() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->reached;
}

bool FakeMessageBreak::BackupOpenBefore() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->backupOpenBefore;
}

bool FakeMessageBreak::RefusedBefore() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->refusedBefore;
}

bool FakeMessageBreak::Refused() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->refused;
}

std::vector<std::string> FakeMessageBreak::RequestsAfter() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requestsAfter;
}
