/*
 * Posts WM_BACKUP_STALLED to a window once the backup folder tree has gone without a change for
 * longer than the CheckDirTime setting, 900 seconds by default. Start reads the limit, creates the
 * folder and starts two threads: a watch thread that holds an inotify watch on every folder of the
 * tree and stamps m_lastChange after each batch of events, and an idle thread that compares the
 * clock with that stamp every poll interval, posts at most once and exits. Stop sets m_stopping
 * under the mutex for the idle thread and writes to an eventfd to wake the watch thread's poll,
 * then joins both. The clock and the interval can be passed in.
 */
#include "backup/engine/backup_stall_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <map>

#include "foundation/settings/data_folders.h"
#include "platform/text/utf.h"
#include "foundation/settings/window_messages.h"
#include "platform/ini/ini_file.h"
#include "update/update.h"

namespace {

constexpr int kDefaultIdleSeconds = 900;
// Creations, deletions, moves and writes count as activity; reads and attribute changes do not.
constexpr uint32_t kChangeMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE;

int64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Closes on every return path of WatchThread, so the inotify descriptor never outlives it.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0) close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// inotify watches one folder per watch: the whole tree gets one each, new folders too.
class TreeWatch {
public:
    explicit TreeWatch(int inotifyFd) : m_fd(inotifyFd) {}

    void AddTree(const std::string& folder)
    {
        // IN_ONLYDIR and IN_DONT_FOLLOW keep the watch off files and linked folders; a failed add
        // also skips everything below that folder.
        const int watch = inotify_add_watch(m_fd, folder.c_str(), kChangeMask | IN_ONLYDIR | IN_DONT_FOLLOW);
        if (watch < 0) return;
        m_folders[watch] = folder;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->is_directory(error) && !it->is_symlink(error)) AddTree(it->path().string());
    }

    // Handles the events in the buffer; a folder created or moved in is watched as well.
    void Handle(const char* buffer, ssize_t length)
    {
        // Each record is a header plus len bytes of name, so the offset moves by both; a record
        // running past length ends the loop.
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (offset > length) break;
            auto folder = m_folders.find(event->wd);
            // The kernel sends IN_IGNORED once a watch is gone, such as for a deleted folder, so
            // its entry leaves the map.
            if (event->mask & IN_IGNORED) {
                if (folder != m_folders.end()) m_folders.erase(folder);
                continue;
            }
            // A folder moved in may already hold subfolders, so AddTree walks it whole rather than
            // adding one watch.
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0 &&
                folder != m_folders.end())
                AddTree(folder->second + "/" + event->name);
        }
    }

private:
    int m_fd;
    std::map<int, std::string> m_folders;
};

}  // namespace

CBackupStallWatch::CBackupStallWatch() : CBackupStallWatch(&SteadyMilliseconds, std::chrono::milliseconds(500)) {}

CBackupStallWatch::CBackupStallWatch(Clock clock, std::chrono::milliseconds poll)
    : m_clock(std::move(clock)), m_poll(poll)
{
}

CBackupStallWatch::~CBackupStallWatch()
{
    Stop();
}

void CBackupStallWatch::Start(HWND window, const wchar_t* folder)
{
    Stop();
    m_window = window;
    // Stamped before the threads start, so idle time counts from Start.
    m_lastChange = m_clock();
    const std::string settings = WideToUtf8(GetDataFilePath(kRemoteConfigFileName));
    // Seconds become milliseconds: the default 900 gives a limit of 900000.
    m_idleLimitMs = static_cast<int64_t>(IniFile(settings).GetInt("Config", "CheckDirTime", kDefaultIdleSeconds)) * 1000;
    const std::string root = WideToUtf8(folder ? folder : L"");
    std::error_code ignored;
    std::filesystem::create_directories(root, ignored);
    {
        std::lock_guard lock(m_mutex);
        // Cleared under the mutex that the idle thread's wait predicate reads.
        m_stopping = false;
    }
    m_wakeFd = eventfd(0, EFD_CLOEXEC);
    // Changes count from the moment Start returns: wait until the tree is watched.
    std::promise<void> watching;
    std::future<void> ready = watching.get_future();
    // Start waits on ready before returning, so the reference to its local promise stays valid
    // while the thread sets it.
    m_watchThread = std::thread([this, root, &watching] { WatchThread(root, watching); });
    // The watch thread sets the promise even when inotify_init1 fails, so this wait always ends.
    ready.wait();
    m_idleThread = std::thread([this] { IdleThread(); });
}

void CBackupStallWatch::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that the idle thread's predicate cannot miss it between checks.
        m_stopping = true;
    }
    m_stopRequested.notify_all();
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        // Raising the eventfd counter makes it readable, which ends the watch thread's poll.
        [[maybe_unused]] ssize_t written = write(m_wakeFd, &one, sizeof one);
    }
    if (m_watchThread.joinable()) m_watchThread.join();
    if (m_idleThread.joinable()) m_idleThread.join();
    // Closed only after both joins, so the watch thread never polls a closed descriptor.
    if (m_wakeFd >= 0) close(m_wakeFd);
    m_wakeFd = -1;
}

void CBackupStallWatch::WatchThread(std::string folder, std::promise<void>& watching)
{
    const FileDescriptor inotify(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    TreeWatch tree(inotify.Get());
    if (inotify.Get() >= 0) tree.AddTree(folder);
    watching.set_value();
    if (inotify.Get() < 0) return;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd waits[2] = {{inotify.Get(), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // An interrupted poll is retried; any other poll error ends the watch, and later changes
        // no longer move the stamp.
        if (poll(waits, 2, -1) < 0 && errno != EINTR) return;
        // The wake takes precedence, even when inotify events are also waiting.
        if (waits[1].revents) return;
        const ssize_t length = read(inotify.Get(), buffer, sizeof buffer);
        // The descriptor is non-blocking, so a read with nothing to give returns -1 and the loop
        // polls again.
        if (length <= 0) continue;
        tree.Handle(buffer, length);
        m_lastChange = m_clock();
    }
}

void CBackupStallWatch::IdleThread()
{
    std::unique_lock lock(m_mutex);
    // wait_for returns true once m_stopping is set, which ends the loop; otherwise a check runs
    // every m_poll.
    while (!m_stopRequested.wait_for(lock, m_poll, [this] { return m_stopping; })) {
        const int64_t now = m_clock();
        const int64_t elapsed = now - m_lastChange.load();
        // With a limit of 900000 and a last change at 0, a check at 900500 posts; a clock reading
        // at or before the stamp never posts.
        if (elapsed > 0 && elapsed > m_idleLimitMs) {
            m_lastChange = now;
            PostMessage(m_window, WM_BACKUP_STALLED, 0, 0);
            // After posting the thread ends, so each Start posts at most once.
            return;
        }
    }
}
