/*
 * Builds the ServerConfig. DefaultServerConfig sets built-in https addresses and a placeholder
 * signing key. LoadServerConfig starts from those and overwrites a field only when the [Server]
 * section holds a value that passes that field's check. Base addresses must be http or https with
 * no blank, "?" or "#". The report host must be a bare host, optionally with a port. Secrets only
 * need to be non-empty. Both functions end by deriving net.serviceOrigins from the final
 * addresses, so the origin list matches the addresses in use.
 */
#include "update/server_config.h"

#include "foundation/net/file_signature.h"
#include "platform/http/url_parts.h"
#include "platform/text/utf.h"
#include "platform/ini/ini_file.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kSection = "Server";

bool IsWebAddress(std::string_view text)
{
    return text.starts_with("https://") || text.starts_with("http://");
}

// Base addresses come without a trailing "/": the table's paths bring their own.
void ReadBaseAddress(const IniFile& file, std::string_view key, std::wstring& address)
{
    std::string value = file.GetString(kSection, key, "");
    while (value.ends_with('/')) value.pop_back();
    if (IsWebAddress(value) && value.find_first_of(" \t?#") == std::string::npos) address = Utf8ToWide(value);
}

// A host with an optional port: nothing that would add a path, query or user part.
void ReadHost(const IniFile& file, std::string_view key, std::wstring& host)
{
    const std::string value = file.GetString(kSection, key, "");
    // Refusing "/", "?", "#" and "@" keeps a value like "evil.example/path" out of
    // ReportServiceHost, which has no scheme to separate such parts.
    if (!value.empty() && value.find_first_of(" \t/?#@") == std::string::npos) host = Utf8ToWide(value);
}

// A secret replaces its default only when the file gives one.
void ReadSecret(const IniFile& file, std::string_view key, std::string& secret)
{
    const std::string value = file.GetString(kSection, key, "");
    if (!value.empty()) secret = value;
}

// "host:port" of an address (a bare host takes the https port).
std::string OriginOf(const std::wstring& address)
{
    const std::string text = WideToUtf8(address);
    const auto parts = CrackUrl(text.find("://") == std::string::npos ? "https://" + text : text);
    return parts ? parts->host + ":" + std::to_string(parts->port) : std::string();
}

// The hosts the service account may be presented to: every configured service.
std::vector<std::string> ServiceOrigins(const ServerConfig& config)
{
    // The help sites are appended after the six single addresses. Repeats are listed once, in
    // first-seen order: the default tutorial and privacy sites share one origin.
    std::vector<std::wstring> addresses = {config.downloadService, config.apiService, config.apiStandbyService,
                                           config.reportServiceHost, config.tutorialSite, config.privacySite};
    addresses.insert(addresses.end(), config.helpSites.begin(), config.helpSites.end());
    std::vector<std::string> origins;
    for (const std::wstring& address : addresses) {
        const std::string origin = OriginOf(address);
        if (!origin.empty() && std::find(origins.begin(), origins.end(), origin) == origins.end()) origins.push_back(origin);
    }
    return origins;
}

} // namespace

ServerConfig DefaultServerConfig()
{
    ServerConfig config;
    config.downloadService = L"https://download.kelvarn.example";
    config.apiService = L"https://api.kelvarn.example";
    config.apiStandbyService = L"https://api-standby.kelvarn.example";
    config.reportServiceHost = L"report.kelvarn.example";
    config.tutorialSite = L"https://www.kelvarn.example";
    config.privacySite = L"https://www.kelvarn.example";
    // Each language row gets a help site built from its site code, so every row has an entry even
    // when the file names none.
    for (std::size_t i = 0; i < kLanguageEndpoints.size(); ++i) {
        config.helpSites[i] = L"https://" + Utf8ToWide(kLanguageEndpoints[i].siteCode) + L".kelvarn.example";
    }
    config.requestSigningKey = "bm90LWEtcmVhbC1rZXkhIQ==";  // placeholder
    // This is computed here too, so a config that is never loaded from a file still lists its
    // origins.
    config.net.serviceOrigins = ServiceOrigins(config);
    return config;
}

ServerConfig LoadServerConfig(const std::wstring& path)
{
    // Starting from the defaults is what lets every missing or rejected key fall back.
    ServerConfig config = DefaultServerConfig();
    const IniFile file(WideToUtf8(path));
    ReadBaseAddress(file, "DownloadService", config.downloadService);
    ReadBaseAddress(file, "ApiService", config.apiService);
    ReadBaseAddress(file, "ApiStandbyService", config.apiStandbyService);
    ReadHost(file, "ReportServiceHost", config.reportServiceHost);
    ReadBaseAddress(file, "TutorialSite", config.tutorialSite);
    ReadBaseAddress(file, "PrivacySite", config.privacySite);
    for (std::size_t i = 0; i < kLanguageEndpoints.size(); ++i) {
        ReadBaseAddress(file, std::string("HelpSite_") + kLanguageEndpoints[i].siteCode, config.helpSites[i]);
    }
    // The signing key is stored in its base64 form, not decoded here.
    ReadSecret(file, "SigningKey", config.requestSigningKey);
    ReadSecret(file, "ServiceUser", config.net.serviceUser);
    ReadSecret(file, "ServicePassword", config.net.servicePassword);
    // The report service deciphers with exactly 16 bytes; anything else keeps the default.
    if (const std::string key = file.GetString(kSection, "ReportKey", ""); key.size() == 16) config.net.reportKey = key;
    // A value that ParsePublicKey refuses, such as "not-a-key", keeps the built-in download key.
    if (const std::string key = file.GetString(kSection, "DownloadSigningKey", ""); ParsePublicKey(key)) {
        config.net.downloadSigningKey = key;
    }
    // This is recomputed after every address has its final value, replacing the list that
    // DefaultServerConfig derived from the defaults.
    config.net.serviceOrigins = ServiceOrigins(config);
    return config;
}
