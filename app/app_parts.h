// What the entry point and the run function drive that other folders build: the usage-report
// client, the update manager's start-up calls and the main window's parts. A part that is
// not there leaves its steps out.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/end_deadline.h"
#include "platform/winmsg/window_message.h"
#include "ui/mainframe/road/road_parts.h"

// The usage-report client (CReportClient) as the start-up uses it.
class IReportClient {
public:
    virtual ~IReportClient() = default;
    // One action report: 2 the uninstall feedback, 3 a normal start.
    virtual bool SendAction(int typeId, bool onWorkerThread) = 0;
    virtual bool UploadErrorFile(const std::wstring& path, bool onWorkerThread) = 0;
    // The queued usage events.
    virtual bool SendEvents(bool onWorkerThread) = 0;
};

// The update manager's start-up calls (CUpdate).
class IUpdateChecks {
public:
    virtual ~IUpdateChecks() = default;
    virtual bool IsSettingsLoaded() = 0;
    virtual bool HasDownloadedInstaller() = 0;
    // Asks whether to run the downloaded installer; true when it was started.
    virtual bool RunDownloadedInstaller(HWND owner) = 0;
    virtual bool IsCheckRunning() = 0;
    virtual void StartDailyCheck(HWND owner) = 0;
};

struct AppParts {
    std::unique_ptr<IReportClient> reportClient;
    std::unique_ptr<IUpdateChecks> updates;
    // The parts of the road the main window drives, made when the window is.
    std::function<MainFrameParts()> makeMainFrameParts;
    // The skin-less box for a missing skin (the desktop's own box by default).
    std::function<void(const std::wstring& text, const std::wstring& caption)> showPlainBox;
    // The welcome splash, run before the main window unless the command line says
    // "/noWelcome".
    std::function<void()> showWelcome;
    // The install guide, run first when the command line says "/install-guide" and the
    // branding allows it.
    std::function<void()> showInstallGuide;
    // The program's end has begun (see MainFrameParts::endBegins): the program's own arms the
    // bound on the process's end (end_deadline.h); none is set in tests that run in their own
    // process.
    std::function<void()> endBegins;
    // The bound that an end signal arms at once, from its handler (end_signals.h); none: a
    // signal only ends the loop.
    const CEndDeadline* endDeadline = nullptr;
};
