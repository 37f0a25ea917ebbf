#include "app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/diagnostics/log.h"
#include "platform/duilib/core/window.h"

namespace {

constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaisedAnswer[] = "ok\n";
constexpr int kAnswerWaitMs = 2000;

bool FillAddress(const std::string& path, sockaddr_un& address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int NewSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// Asks the program listening at the address to come to the front; true when it answered
// that it does. A close without the answer is a program whose end has begun.
bool AskRunningInstance(const sockaddr_un& address)
{
    const int fd = NewSocket();
    if (fd < 0) return false;
    bool asked = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        (void)!::send(fd, kRaiseRequest, sizeof(kRaiseRequest) - 1, MSG_NOSIGNAL);
        pollfd wait{fd, POLLIN, 0};
        char answer[8] = {};
        asked = ::poll(&wait, 1, kAnswerWaitMs) > 0 && ::recv(fd, answer, sizeof(answer) - 1, 0) > 0 &&
                std::strncmp(answer, kRaisedAnswer, sizeof(kRaisedAnswer) - 1) == 0;
    }
    ::close(fd);
    return asked;
}

// A folder of this user's only: made when missing, refused when someone else owns it, when
// others may write it or when it is not a folder.
bool IsPrivateFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

}  // namespace

std::string InstanceSocketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') return std::string(runtime) + "/tessaly-instance";
    const std::string folder = "/tmp/tessaly-" + std::to_string(::getuid());
    return IsPrivateFolder(folder) ? folder + "/instance" : std::string();
}

CSingleInstance::~CSingleInstance()
{
    if (m_listener.joinable()) {
        (void)!::write(m_stopPipe[1], "x", 1);
        m_listener.join();
    }
    for (int fd : m_stopPipe)
        if (fd >= 0) ::close(fd);
    if (m_socket >= 0) {
        ::close(m_socket);
        Withdraw();
    }
}

void CSingleInstance::Withdraw()
{
    if (m_socket < 0) return;
    // The name goes before the refusals begin: a start that was refused finds it gone, and
    // the name it then takes is never removed by this program.
    std::call_once(m_unlinked, [this] { ::unlink(m_path.c_str()); });
    m_withdrawn = true;
}

bool CSingleInstance::Acquire(const std::string& socketPath)
{
    sockaddr_un address{};
    if (!FillAddress(socketPath, address)) return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = NewSocket();
        if (fd < 0) return true;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 && ::listen(fd, 4) == 0) {
            m_socket = fd;
            m_path = socketPath;
            return true;
        }
        const int error = errno;
        ::close(fd);
        if (error != EADDRINUSE) return true;
        if (AskRunningInstance(address)) return false;
        // Left behind by a program that ended without removing it.
        ::unlink(socketPath.c_str());
    }
    return true;
}

void CSingleInstance::Serve(std::function<void()> onRaise)
{
    if (m_socket < 0 || m_listener.joinable() || ::pipe2(m_stopPipe, O_CLOEXEC) != 0) return;
    m_onRaise = std::move(onRaise);
    m_listener = std::thread([this] { Listen(); });
}

void CSingleInstance::Listen()
{
    for (;;) {
        pollfd waits[2] = {{m_socket, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (waits[1].revents != 0) return;
        const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        pollfd request{client, POLLIN, 0};
        char text[16] = {};
        if (!m_withdrawn && ::poll(&request, 1, kAnswerWaitMs) > 0 &&
            ::recv(client, text, sizeof(text) - 1, 0) > 0 &&
            std::strncmp(text, kRaiseRequest, sizeof(kRaiseRequest) - 1) == 0 && !m_withdrawn) {
            DuiLib::PostToUiThread(m_onRaise);
            (void)!::send(client, kRaisedAnswer, sizeof(kRaisedAnswer) - 1, MSG_NOSIGNAL);
        }
        ::close(client);
    }
}

void RaiseRunningWindow()
{
    DuiLib::CWindowWnd* window = DuiLib::WindowFromHandle(DuiLib::FindWindowByClass(L"TessalyWndClass"));
    if (window == nullptr) return;
    WriteLogLine(L"A second start of the program brought the window to the front");
    if (window->IsIconic()) window->SendMessage(DuiLib::WM_SYSCOMMAND, DuiLib::SC_RESTORE);
    window->BringToFront();
}
