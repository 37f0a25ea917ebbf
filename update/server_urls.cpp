/*
 * Keeps the process-wide ServerConfig and EndpointTable in one static ServerState behind one
 * mutex. InitServerUrls loads server.ini, hands the network client its part, then fills the
 * service entries, the statistics URL and the language entries. InitLanguageUrls and
 * UseStandbyServer later rewrite only their own entries under the same lock. ServerUrls and
 * RequestSigningKey return copies taken under the lock, so a reader never sees a half-written
 * table.
 */
#include "update/server_urls.h"

#include "foundation/settings/app_settings.h"
#include "foundation/settings/data_folders.h"
#include "foundation/settings/process_values.h"
#include "platform/text/utf.h"
#include "update/language_endpoints.h"
#include "update/server_config.h"

#include <mutex>

namespace {

constexpr const wchar_t* kBackupStatsPath = L"/v1.0/analysis/ios/total_backup.php";

struct ServerState {
    // Before InitServerUrls the config already holds the defaults while the table is empty, which
    // is why RequestSigningKey returns the placeholder then.
    ServerConfig config = DefaultServerConfig();
    EndpointTable table;
};

std::mutex& StateLock()
{
    // Function-local statics are built on first call, so the lock and the state exist whatever the
    // order of static initialisation.
    static std::mutex lock;
    return lock;
}

ServerState& State()
{
    static ServerState state;
    return state;
}

void FillLanguageUrls(const ServerConfig& config, EndpointTable& table)
{
    // The row indexes both kLanguageEndpoints and helpSites. The tests show unknown ids, code
    // pages and 0 landing on the English row.
    const std::size_t row = LanguageEndpointsIndex(LanguageId);
    const LanguageEndpoints& language = kLanguageEndpoints[row];
    const std::wstring& helpSite = config.helpSites[row];
    table.HelpPageUrl = helpSite + language.helpPath;
    table.EncryptionHelpUrl = helpSite + language.encryptionHelpPath;
    table.ChatPageUrl = helpSite + L"/chat/";
    table.UninstallFeedbackUrl =
        config.tutorialSite + L"/uninstallfeedback?lang=" + Utf8ToWide(language.siteCode) + L"&product_id=%d";
    table.WebLocaleName = language.localeName;
    table.WebLanguageTag = language.languageTag;
    table.DecoderPackUrl = config.downloadService + L"/Decode.exe";
}

void FillServiceUrls(const ServerConfig& config, EndpointTable& table)
{
    const std::wstring& download = config.downloadService;
    table.ReportServiceHost = config.reportServiceHost;
    table.UpdateInstallerUrl = download + L"/ios/update/TessalySetup.exe";
    table.NewVersionPageUrl = download + L"/ios/update/newversion.htm";
    table.RemoteConfigUrl = download + L"/ios/cd.cab";
    table.PatchVersionPageUrl = download + L"/ios/update/patchversion.htm";
    table.PatchFileUrl = download + L"/ios/update/patch.dll.cab";
    table.SiblingInstallerUrl = download + L"/KelvarnSetup.exe";
    table.AndroidSiblingInstallerUrl = download + L"/KelvarnAndroidSetup.exe";
    table.ToolboxServiceUrl = download + L"/toolbox";
    for (std::size_t i = 0; i < kDriverPackageNames.size(); ++i) {
        table.DriverPackageUrl[i] = download + L"/ios/" + kDriverPackageNames[i];
    }
    table.PrivacyPageUrl = config.privacySite + L"/pdf/privacy.html";
    table.TermsPageUrl = config.privacySite + L"/pdf/tos.html";
    // Cleared on every fill, so it stays empty.
    table.ITunesPageUrl.clear();
}

} // namespace

EndpointTable ServerUrls()
{
    std::lock_guard guard(StateLock());
    return State().table;
}

std::string RequestSigningKey()
{
    std::lock_guard guard(StateLock());
    return State().config.requestSigningKey;
}

void InitServerUrls()
{
    // The file is read and the network client configured before the lock is taken, which keeps
    // file access out of the critical section.
    ServerConfig config = LoadServerConfig(GetProgramFilePath(kServerConfigFileName));
    SetNetConfig(config.net);
    std::lock_guard guard(StateLock());
    ServerState& state = State();
    state.config = std::move(config);
    // FillServiceUrls leaves BackupStatsUrl alone, so it is set right after on the main host. The
    // language entries come last, from the config just stored.
    FillServiceUrls(state.config, state.table);
    // Every start begins on the main API host, whatever the standby setting says.
    state.table.BackupStatsUrl = state.config.apiService + kBackupStatsPath;
    FillLanguageUrls(state.config, state.table);
}

void InitLanguageUrls()
{
    std::lock_guard guard(StateLock());
    ServerState& state = State();
    FillLanguageUrls(state.config, state.table);
}

void UseStandbyServer(int standbyServer)
{
    std::lock_guard guard(StateLock());
    ServerState& state = State();
    // Any non-zero value picks standby. The path is the same either way; only the base changes.
    const std::wstring& host = standbyServer != 0 ? state.config.apiStandbyService : state.config.apiService;
    state.table.BackupStatsUrl = host + kBackupStatsPath;
}

void UseStandbyServer()
{
    UseStandbyServer(theSettings.standbyServer);
}
