/*
 * Fills the foundation's start-up hooks with lambdas over the endpoint table. Each reading hook
 * calls ServerUrls() when it runs, so it sees the table as it is at that time.
 */
#include "update/endpoint_hooks.h"

#include "update/server_urls.h"

void AddEndpointHooks(FoundationHooks& hooks)
{
    hooks.initServerUrls = [] { InitServerUrls(); };
    // Any id other than 1 or 2 gives an empty address.
    hooks.siblingInstallerUrl = [](int which) {
        const EndpointTable table = ServerUrls();
        if (which == 1) return table.SiblingInstallerUrl;
        if (which == 2) return table.AndroidSiblingInstallerUrl;
        return std::wstring();
    };
    hooks.installerUrl = [] { return ServerUrls().UpdateInstallerUrl; };
    hooks.reportServiceHost = [] { return ServerUrls().ReportServiceHost; };
}
