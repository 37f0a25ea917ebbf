// Who the usage reports come from: filled once at start-up, after the settings, branding,
// UI language and product name are loaded, and before any report is sent.
#pragma once

#include "foundation/startup/foundation_hooks.h"

#include <string>

struct ReportIdentity {
    std::wstring host;         // the report service's base address
    int appId = 0;
    int appApiId = 0;
    int osBit = 0;             // 64 or 32
    std::string adId;          // UTF-8 texts from here on
    std::string channelCode;   // the branding's partner id
    std::string version;       // the program version
    std::string machineCode;
    std::string os;            // the system's name
    std::string username;      // stays empty
};

// Fills the identity: AppId 8, AppApiId 21, AdId, the branding's partner id, the program
// version, the machine code, the system's name and its bitness.
void InitReportIdentity(ReportIdentity& identity, const FoundationHooks& hooks);
