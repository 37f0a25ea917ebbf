#include "app/program.h"

#include <csignal>
#include <cstdio>

#include "app/app_run.h"
#include "app/crash_upload.h"
#include "app/dpi_scale.h"
#include "app/single_instance.h"
#include "foundation/net/machine_code.h"
#include "foundation/net/report_client.h"
#include "foundation/settings/app_settings.h"
#include "foundation/settings/data_folders.h"
#include "foundation/settings/process_values.h"
#include "foundation/startup/foundation_startup.h"
#include "foundation/ui/web_pages.h"
#include "platform/crash/crash_report.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/backend/gtk_plain_message_box.h"
#include "platform/text/utf.h"
#include "update/endpoint_hooks.h"
#include "update/server_urls.h"

namespace {

// The help pages of the web page openers come from the endpoint table.
WebPageAddresses CurrentWebPages()
{
    const EndpointTable table = ServerUrls();
    return WebPageAddresses{table.HelpPageUrl, table.EncryptionHelpUrl, table.ChatPageUrl};
}

}  // namespace

FoundationHooks ProgramStartupHooks()
{
    FoundationHooks hooks;
    AddEndpointHooks(hooks);
    AddMachineCodeHook(hooks);
    return hooks;
}

int RunProgram(const std::wstring& commandLine, AppParts parts)
{
    // A fatal signal writes the crash report (never a box: nothing of that is safe in a
    // signal handler); a peer that went away is an error of the write, not the program's end.
    InstallCrashReportWriter(WideToUtf8(CrashReportPath(FindExecutableFolder())));
    std::signal(SIGPIPE, SIG_IGN);

    if (!DuiLib::InitDisplayBackend()) {
        std::fputs("tessaly: no graphical display is available (DISPLAY or WAYLAND_DISPLAY is not set or not reachable)\n",
                   stderr);
        return 1;
    }
    CSingleInstance instance;
    if (!instance.Acquire(InstanceSocketPath())) return 0;
    instance.Serve(RaiseRunningWindow);
    // A start once the end has begun is a start of its own: the window it would raise goes.
    parts.endBegins = [&instance, bounded = std::move(parts.endBegins)] {
        instance.Withdraw();
        if (bounded) bounded();
    };

    RunFoundationStartup({std::wstring(), ProgramStartupHooks(), &theReportClient.identity});
    SetWebPageAddresses(CurrentWebPages);
    if (!parts.showPlainBox)
        parts.showPlainBox = [](const std::wstring& text, const std::wstring& caption) {
            DuiLib::ShowPlainMessageBox(text, caption);
        };

    return RunStartedProgram(commandLine, parts);
}

int RunStartedProgram(const std::wstring& commandLine, AppParts& parts)
{
    if (theSettings.sendAction != 0) {
        UploadCrashReport(ProgramFolder, [&parts](const std::wstring& path) {
            if (parts.reportClient) parts.reportClient->UploadErrorFile(path, true);
        });
    }
    SetProcessDpiScale();
    const int result = CAppRun(commandLine, parts);
    if (theSettings.sendAction != 0 && parts.reportClient) parts.reportClient->SendEvents(false);
    return result;
}
