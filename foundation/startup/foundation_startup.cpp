#include "foundation/startup/foundation_startup.h"

#include "foundation/settings/app_options.h"
#include "foundation/settings/app_settings.h"
#include "foundation/settings/data_folders.h"
#include "foundation/diagnostics/log.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/startup/product_name.h"
#include "platform/text/utf.h"
#include "platform/registry/registry.h"

#include <optional>

namespace {

// HKCU in the per-user data folder, HKLM in the program folder's "Machine.ini" under the
// per-user overlay of the same name.
void ConfigureRegistryFiles(const std::wstring& programFolder)
{
    const std::wstring userFolder = FindUserDataFolder();
    auto userFile = [&](const wchar_t* name) {
        return userFolder.empty() ? std::string() : WideToUtf8(JoinPath(userFolder, name));
    };
    SetRegistryFiles({userFile(L"Registry.ini"), WideToUtf8(JoinPath(programFolder, L"Machine.ini")),
                      userFile(L"Machine.ini")});
}

} // namespace

void RunFoundationStartup(const FoundationStartup& startup)
{
    const FoundationHooks& hooks = startup.hooks;
    const std::wstring programFolder = startup.programFolder.empty() ? FindExecutableFolder() : startup.programFolder;
    // The registry is there before anything reads it, as on the original platform.
    ConfigureRegistryFiles(programFolder);

    // Built anew on every pass, so that a second start-up (in tests) reloads the options.
    static std::optional<CAppOptions> theOptions;
    theOptions.reset();
    theOptions.emplace(programFolder);

    const unsigned oemLcid = LoadOemLanguage();
    InitDataFolders();
    // A branding language beats the user's choice.
    if (oemLcid == 0) theSettings.LoadLanguage();
    if (hooks.initServerUrls) hooks.initServerUrls();
    theSettings.Load();
    LoadOemBranding(hooks.siblingInstallerUrl ? hooks.siblingInstallerUrl(1) : std::wstring(),
                    hooks.siblingInstallerUrl ? hooks.siblingInstallerUrl(2) : std::wstring(),
                    hooks.installerUrl ? hooks.installerUrl() : std::wstring());
    LoadProductName();
    SetLogFilePath(GetDataFilePath(L"run.dat"));
    if (startup.reportIdentity != nullptr) InitReportIdentity(*startup.reportIdentity, hooks);
}
