/*
 * Copies values start-up already loaded into the report identity, namely the branding's partner
 * id, OsVersionName, the ad id and the program version, plus two hook values left empty when a
 * hook is unset.
 */
#include "foundation/startup/report_identity.h"

#include "foundation/settings/ad_id.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/system/os_version.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/program_version.h"
#include "platform/text/utf.h"

void InitReportIdentity(ReportIdentity& identity, const FoundationHooks& hooks)
{
    // Resetting first drops anything the caller left, such as a stale username.
    identity = ReportIdentity{};
    identity.host = hooks.reportServiceHost ? hooks.reportServiceHost() : std::wstring();
    identity.appId = 8;
    identity.appApiId = 21;
    identity.adId = WideToUtf8(GetAdId());
    identity.channelCode = WideToUtf8(theOemBranding.partnerId);
    identity.version = WideToUtf8(GetProgramVersion());
    identity.machineCode = hooks.machineCode ? hooks.machineCode() : std::string();
    identity.os = WideToUtf8(OsVersionName);
    identity.osBit = IsWow64() ? 64 : 32;
}
