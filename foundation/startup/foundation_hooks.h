// What the foundation's start-up needs from services that are built on top of it: each hook
// is called only when it is set, and an unset hook leaves its value empty (or the step out).
#pragma once

#include <functional>
#include <string>

struct FoundationHooks {
    // Builds the server endpoint table for the final LanguageId (InitServerUrls).
    std::function<void()> initServerUrls;
    // The endpoint table's installer address of a sibling product: 1 the desktop sibling,
    // 2 the Android sibling; the branding's defaults.
    std::function<std::wstring(int which)> siblingInstallerUrl;
    // The endpoint table's address of the program's installer (the branding's default).
    std::function<std::wstring()> installerUrl;
    // The usage-report service's base address (ReportServiceHost).
    std::function<std::wstring()> reportServiceHost;
    // The stable identifier of this computer sent as MachineCode.
    std::function<std::string()> machineCode;
};
