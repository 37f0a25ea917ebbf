/*
 * Reads registry values: the advertising id, derived once from the installer's file name and then
 * cached per user, and the executable path of an installed sibling product.
 */
#include "foundation/settings/ad_id.h"

#include "platform/text/utf.h"
#include "platform/registry/registry.h"

#include <sys/stat.h>

std::string InstallerBaseName(const std::string& installer)
{
    // Both separators are accepted: "C:\Downloads\Setup-x-y.exe" becomes "Setup-x-y.exe". rfind
    // then removes only the last extension, and a name without a dot is kept whole.
    const auto slash = installer.find_last_of("\\/");
    std::string name = slash == std::string::npos ? installer : installer.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

std::wstring GetAdId()
{
    if (auto adid = RegistryGetString(RegistryRoot::CurrentUser, kProductRegistryKey, "adid")) {
        return Utf8ToWide(*adid);
    }
    const auto installer = RegistryGetString(RegistryRoot::LocalMachine, kProductRegistryKey, "InstallerName");
    if (!installer) return {};
    const std::string name = InstallerBaseName(*installer);
    // The first dash is the one used, so "Setup-x-y" gives "x-y"; no dash, or a dash at the end as
    // in "Setup-", gives empty and nothing is stored.
    const auto dash = name.find('-');
    if (dash == std::string::npos || dash + 1 == name.size()) return {};
    const std::string adid = name.substr(dash + 1);
    // Caching the id in HKCU lets later calls return it without reading the installer name; the
    // write's result is not checked.
    RegistrySetString(RegistryRoot::CurrentUser, kProductRegistryKey, "adid", adid);
    return Utf8ToWide(adid);
}

std::wstring GetSiblingProductPath(int which)
{
    const char* key = which == 1 ? "SOFTWARE\\KelvarnPellavix" : which == 2 ? "SOFTWARE\\Kelvarn for Android" : nullptr;
    if (key == nullptr) return {};
    const auto folder = RegistryGetString(RegistryRoot::LocalMachine, key, "Path");
    if (!folder || folder->empty()) return {};
    const std::string path = *folder + (which == 1 ? "/Pellavix.exe" : "/vossenlit.exe");
    struct stat st {};
    // stat follows links; the path is returned only when something exists there.
    return ::stat(path.c_str(), &st) == 0 ? Utf8ToWide(path) : std::wstring();
}
