#include "update/server_config.h"

#include "platform/text/utf.h"
#include "platform/ini/ini_file.h"

#include <string_view>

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
    if (!value.empty() && value.find_first_of(" \t/?#@") == std::string::npos) host = Utf8ToWide(value);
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
    for (std::size_t i = 0; i < kLanguageEndpoints.size(); ++i) {
        config.helpSites[i] = L"https://" + Utf8ToWide(kLanguageEndpoints[i].siteCode) + L".kelvarn.example";
    }
    config.requestSigningKey = "bm90LWEtcmVhbC1rZXkhIQ==";  // placeholder
    return config;
}

ServerConfig LoadServerConfig(const std::wstring& path)
{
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
    const std::string key = file.GetString(kSection, "SigningKey", "");
    if (!key.empty()) config.requestSigningKey = key;
    return config;
}
