// Where the maker's web services are and the key the statistics query is signed with: the
// one configuration place of the endpoints.
//
// "server.ini" in the program folder, section [Server], overrides the defaults of
// DefaultServerConfig; a missing file, key or empty value keeps the default, and so does an
// address that is not http or https. Keys:
//   "DownloadService", "ApiService", "ApiStandbyService", "TutorialSite", "PrivacySite",
//   "HelpSite_<code>" (code of a language row: "en", "de", "tw"...): base addresses
//   "https://host[:port]", a trailing "/" dropped;
//   "ReportServiceHost": "host[:port]" without scheme or path;
//   "SigningKey": the base64 form of the 16-character key agreed with the API service;
//   "ServiceUser", "ServicePassword": the service account that text fetches present, only
//   over https and only to the hosts of the addresses above;
//   "ReportKey": the 16-character key of the usage-report bodies;
//   "DownloadSigningKey": base64 of the 32-byte Ed25519 public key that downloaded
//   programs and libraries are signed with.
// The built-in signing keys are placeholders that no live service uses: the real ones are
// installed with the program. The account, the report key and the signing keys are never
// logged.
#pragma once

#include "foundation/net/net_config.h"
#include "update/language_endpoints.h"

#include <array>
#include <string>

inline constexpr const wchar_t* kServerConfigFileName = L"server.ini";

struct ServerConfig {
    std::wstring downloadService;   // update installer, version pages, remote settings, drivers
    std::wstring apiService;        // signed backup statistics
    std::wstring apiStandbyService; // the same service on the standby host
    std::wstring reportServiceHost; // usage reports (host only)
    std::wstring tutorialSite;      // uninstall feedback, the same for every language
    std::wstring privacySite;       // privacy and terms pages
    std::array<std::wstring, kLanguageEndpoints.size()> helpSites; // by language row
    std::string requestSigningKey;  // base64 form, decoded at each signing
    // The network client's secrets; its service origins are those of the addresses above.
    NetConfig net;
};

ServerConfig DefaultServerConfig();

// The defaults overridden by the values of the file (a "server.ini").
ServerConfig LoadServerConfig(const std::wstring& path);
