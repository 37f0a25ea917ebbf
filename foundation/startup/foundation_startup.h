// The foundation's start-up, run once by the entry point on the UI thread before any window
// or worker exists. Later steps read what earlier ones set, so the order is fixed:
//   registry files -> theOptions (LoadOptions) -> LoadOemLanguage -> InitDataFolders
//   -> CAppSettings::LoadLanguage (only without a branding language) -> InitServerUrls
//   -> CAppSettings::Load -> LoadOemBranding -> LoadProductName -> log file "run.dat"
//   -> InitReportIdentity.
#pragma once

#include "foundation/startup/foundation_hooks.h"
#include "foundation/startup/report_identity.h"

#include <string>

struct FoundationStartup {
    std::wstring programFolder;                // empty: the running executable's folder
    FoundationHooks hooks;
    ReportIdentity* reportIdentity = nullptr;  // filled by InitReportIdentity when set
};

void RunFoundationStartup(const FoundationStartup& startup);
