// For display tests that need a window manager: an X server of the test's own (Xvfb) run by
// openbox, a stacking window manager that does not composite, as on LXDE and LXQt desktops.
// Windows there get frames and are stacked by the window manager, as on a user's desktop,
// while the display tests that run beside the test keep their own display without one. It
// is the display of the whole process: DISPLAY names it from the first Start on, so Start
// comes before the toolkit opens its display. Both programs come from Debian (xvfb, openbox).
// StartWithoutWindowManager gives a server of the test's own with no window manager, for
// tests whose real input (a pointer grab, XTest) must not reach the windows of the tests
// beside them; a process uses one of the two.
//
// The X headers define macros ("None", "Bool", "Status") that clash with other headers:
// include this one last.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process/child_process.h"
#include "platform/testing/scoped_temp_folder.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

class ManagedDisplay {
public:
    // Starts the server and the window manager, once per process. Empty once the window
    // manager runs; else why it does not (a program missing, a start that failed).
    static const std::string& Start()
    {
        static ManagedDisplay display(true);
        return display.m_failure;
    }
    static const std::string& StartWithoutWindowManager()
    {
        static ManagedDisplay display(false);
        return display.m_failure;
    }

    // The server ends with its last client ("-terminate"), the test process itself.
    ~ManagedDisplay()
    {
        if (m_windowManager.Terminate()) m_windowManager.Wait();
    }
    ManagedDisplay(const ManagedDisplay&) = delete;
    ManagedDisplay& operator=(const ManagedDisplay&) = delete;

private:
    explicit ManagedDisplay(bool withWindowManager)
    {
        m_failure = Open(withWindowManager);
        if (m_failure.empty()) return;
        // Neither is left behind: a server that no client ever reached does not end by itself.
        for (ChildProcess* child : {&m_windowManager, &m_server})
            if (child->Terminate()) child->Wait();
    }

    static bool OnPath(const std::string& program)
    {
        const char* path = std::getenv("PATH");
        std::string folders = path != nullptr ? path : "/usr/bin:/bin";
        for (std::size_t start = 0; start <= folders.size();) {
            std::size_t end = folders.find(':', start);
            if (end == std::string::npos) end = folders.size();
            const std::string file = folders.substr(start, end - start) + "/" + program;
            if (::access(file.c_str(), X_OK) == 0) return true;
            start = end + 1;
        }
        return false;
    }

    std::string Open(bool withWindowManager)
    {
        for (const char* program : {"Xvfb", "openbox"})
            if ((withWindowManager || std::string(program) == "Xvfb") && !OnPath(program))
                return std::string(program) + " is not installed";
        // The server picks a free display and writes its number once it takes clients.
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return "no pipe";
        SpawnResult server = ChildProcess::Start(
            {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-terminate"}, false,
            pipeFds[1]);
        ::close(pipeFds[1]);
        const std::string number = server.ok() ? ReadLine(pipeFds[0], std::chrono::seconds(20)) : std::string();
        ::close(pipeFds[0]);
        m_server = std::move(server.child);
        if (number.empty()) return "Xvfb did not start";
        const std::string name = ":" + number;
        ::setenv("DISPLAY", name.c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        if (!withWindowManager) return {};
        // The window manager keeps its settings and logs in a home of its own.
        std::vector<std::pair<std::string, std::string>> saved;
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
            const char* value = std::getenv(variable);
            saved.emplace_back(variable, value != nullptr ? value : "");
            ::setenv(variable, m_home.Path().c_str(), 1);
        }
        SpawnResult windowManager =
            ChildProcess::StartWithOutput({"openbox", "--sm-disable"}, m_home.File("openbox.log"));
        for (const auto& [variable, value] : saved) {
            if (value.empty()) ::unsetenv(variable.c_str());
            else ::setenv(variable.c_str(), value.c_str(), 1);
        }
        if (!windowManager.ok()) return "openbox did not start";
        m_windowManager = std::move(windowManager.child);
        if (!WaitForWindowManager(name, m_windowManager)) return "openbox did not take the screen";
        return {};
    }

    static std::string ReadLine(int fd, std::chrono::seconds limit)
    {
        std::string line;
        using namespace std::chrono;
        const auto end = steady_clock::now() + limit;
        while (line.find('\n') == std::string::npos) {
            const auto left = duration_cast<milliseconds>(end - steady_clock::now());
            pollfd readable{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return {};
            char buffer[32];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) return {};
            line.append(buffer, static_cast<std::size_t>(got));
        }
        return line.substr(0, line.find('\n'));
    }

    // A window manager announces itself by the root window's "_NET_SUPPORTING_WM_CHECK",
    // once it redirects the screen's windows to itself; false when it ends first, or after
    // twenty seconds.
    static bool WaitForWindowManager(const std::string& name, ChildProcess& windowManager)
    {
        Display* x11 = XOpenDisplay(name.c_str());
        if (x11 == nullptr) return false;
        const Window root = DefaultRootWindow(x11);
        const Atom check = XInternAtom(x11, "_NET_SUPPORTING_WM_CHECK", False);
        XSelectInput(x11, root, PropertyChangeMask);
        auto announced = [&] {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            const bool found = XGetWindowProperty(x11, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                                  &after, &data) == Success &&
                               count == 1;
            if (data != nullptr) XFree(data);
            return found;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool found = announced();
        while (!found && std::chrono::steady_clock::now() < end &&
               windowManager.WaitFor(std::chrono::milliseconds(0)) == ChildProcess::WaitResult::TimedOut) {
            pollfd readable{ConnectionNumber(x11), POLLIN, 0};
            if (XPending(x11) == 0) ::poll(&readable, 1, 100);
            while (XPending(x11) > 0) {
                XEvent event;
                XNextEvent(x11, &event);
            }
            found = announced();
        }
        XCloseDisplay(x11);
        return found;
    }

    ScopedTempFolder m_home;
    ChildProcess m_server;
    ChildProcess m_windowManager;
    std::string m_failure;
};
