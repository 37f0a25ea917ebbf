#include "platform/idevice/usbmuxd_socket_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace {

constexpr std::string_view kUnixPrefix = "UNIX:";
// How often the path is looked at without a word from inotify.
constexpr int kRecheckMs = 2000;

// The socket at the path; none ({}) when no socket is there.
UsbmuxdSocketWatch::SocketId SocketAt(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return {};
    return {status.st_dev, status.st_ino, status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
}

// Whether the daemon takes connections yet: its socket is there a moment before it listens.
bool Accepts(const std::string& path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    const UniqueFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return probe && connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Reads the pending events; true when one of them removed or moved away the name.
bool SocketWentAway(int events, const std::string& name)
{
    bool away = false;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t length; (length = read(events, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0 && event->len > 0 && name == event->name) away = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return away;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<std::string> UsbmuxdSocketWatch::NamedSocketPath()
{
    const char* address = std::getenv("USBMUXD_SOCKET_ADDRESS");
    if (address == nullptr || !std::string_view(address).starts_with(kUnixPrefix)) return std::nullopt;
    std::string path(address + kUnixPrefix.size());
    if (path.empty()) return std::nullopt;
    return path;
}

UsbmuxdSocketWatch::UsbmuxdSocketWatch(std::string path, std::function<void()> appeared)
    : m_path(std::move(path)), m_appeared(std::move(appeared)), m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // The daemon there now is the one the subscription reaches.
    SocketId known = SocketAt(m_path);
    if (known != SocketId{} && !Accepts(m_path)) known = {};
    m_thread = std::jthread([this, known](std::stop_token stop) { Watch(stop, known); });
}

UsbmuxdSocketWatch::~UsbmuxdSocketWatch()
{
    m_thread.request_stop();
    const uint64_t one = 1;
    // Without the wake-up the thread still ends at its next recheck.
    if (m_wakeFd) [[maybe_unused]] const ssize_t woken = write(m_wakeFd.get(), &one, sizeof one);
    if (m_thread.joinable()) m_thread.join();
}

void UsbmuxdSocketWatch::Watch(std::stop_token stop, SocketId known)
{
    const UniqueFd events(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    const std::string folder = FolderOf(m_path);
    const std::string name = m_path.substr(m_path.rfind('/') + 1);
    bool watching = false;
    while (!stop.stop_requested()) {
        // The folder may appear later (a daemon creates its run folder).
        if (!watching && events.get() >= 0)
            watching = inotify_add_watch(events.get(), folder.c_str(),
                                         IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ATTRIB) >= 0;
        pollfd waits[2] = {{m_wakeFd.get(), POLLIN, 0}, {events.get(), POLLIN, 0}};
        if (poll(waits, watching ? 2 : 1, kRecheckMs) > 0 && (waits[1].revents & POLLIN) != 0 &&
            SocketWentAway(events.get(), name)) {
            // A new socket in its place may carry the old one's inode number.
            known = {};
        }
        if (stop.stop_requested()) return;
        const SocketId now = SocketAt(m_path);
        if (now == SocketId{}) {
            known = {};
        } else if (now != known && Accepts(m_path)) {
            known = now;
            m_appeared();
        }
    }
}
