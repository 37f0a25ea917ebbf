// The process-wide endpoint table: the addresses of the maker's download, API, usage-report
// and help services, filled at start-up for the UI language and the server configuration.
//
// The table is written on the UI thread (start-up, a language choice, the standby switch)
// while workers read it, so it is published whole: readers get a copy that later changes
// leave alone.
#pragma once

#include <array>
#include <cstddef>
#include <string>

// Archive names of the Apple driver packages, in the order of DriverPackageUrl.
inline constexpr std::array<const wchar_t*, 8> kDriverPackageNames{
    L"AppleDriver_x64_win7.zip",     L"AppleDriver_x86_win7.zip",
    L"AppleDriver_x64_xp.zip",       L"AppleDriver_x86_xp.zip",
    L"AppleDriver_x64_win7_new.zip", L"AppleDriver_x86_win7_new.zip",
    L"AppleMobileDeviceSupport_x64_win7.zip", L"AppleMobileDeviceSupport_x86_win7.zip",
};

struct EndpointTable {
    std::wstring ReportServiceHost;          // host of the usage-report service, no scheme or path
    std::wstring UpdateInstallerUrl;
    std::wstring NewVersionPageUrl;
    std::wstring RemoteConfigUrl;
    std::wstring PatchVersionPageUrl;
    std::wstring PatchFileUrl;
    std::wstring SiblingInstallerUrl;
    std::wstring AndroidSiblingInstallerUrl;
    // Base of the toolbox service: "/<product>/version.html", "/<product>/toolbox.zip" and
    // "/download/<installer>" below it.
    std::wstring ToolboxServiceUrl;
    std::array<std::wstring, kDriverPackageNames.size()> DriverPackageUrl;
    // Statistics endpoint without its query (see BackupStatsRequestUrl), on the main or the
    // standby API host.
    std::wstring BackupStatsUrl;
    std::wstring HelpPageUrl;
    std::wstring EncryptionHelpUrl;
    std::wstring ChatPageUrl;
    std::wstring UninstallFeedbackUrl;        // a format with one "%d", the product id
    std::wstring WebLocaleName;
    std::string WebLanguageTag;
    std::wstring DecoderPackUrl;
    std::wstring PrivacyPageUrl;
    std::wstring TermsPageUrl;
    std::wstring ITunesPageUrl;               // no address is defined; stays empty
};

// A copy of the current table; all entries are empty before InitServerUrls.
EndpointTable ServerUrls();

// Reads the server configuration from the program folder, fills the whole table for the
// current LanguageId, with the statistics endpoint on the main API host, and hands the
// network client its secrets and service origins. Once, at start-up, after the UI language
// is final.
void InitServerUrls();

// Refills the per-language entries and DecoderPackUrl for the current LanguageId; after a
// language choice in the main window.
void InitLanguageUrls();

// Puts BackupStatsUrl on the standby API host while the StandbyServer setting is non-zero,
// else back on the main host; the switch lasts until the next call or the next start. The
// standby host keeps the scheme of its configured address. The settings dialog calls it
// after CAppSettings::SetStandbyServer.
void UseStandbyServer();
// The same with the setting's value given: the part that needs no settings object.
void UseStandbyServer(int standbyServer);

// The base64 form of the statistics signing key from the server configuration (the
// placeholder before InitServerUrls). Decoded only where a query is signed; never logged.
std::string RequestSigningKey();
