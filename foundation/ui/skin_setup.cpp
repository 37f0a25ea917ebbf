/*
 * Makes the branding's chosen skin package the UI library's resource source and points layout
 * language markers at section "UI" of the language strings. Each step in OpenSkinPackage relies on
 * the one before it. A failure to select or open the package returns before the skin is reloaded.
 */
#include "foundation/ui/skin_setup.h"

#include "foundation/language/language_text.h"
#include "foundation/settings/oem_branding.h"
#include "platform/duilib/core/paint_manager.h"
#include "platform/duilib/core/text_markers.h"

using DuiLib::CPaintManagerUI;

bool OpenSkinPackage()
{
    if (!theOemBranding.SelectSkinPackage()) return false;
    CPaintManagerUI::SetResourcePath(theOemBranding.skinFolder);
    if (!CPaintManagerUI::SetResourceZip(theOemBranding.skinPackageFile)) return false;
    CPaintManagerUI::SetSkinPath(kSkinLayoutFolder);
    CPaintManagerUI::ReloadSkin();
    InstallLayoutTextLookup();
    return true;
}

void InstallLayoutTextLookup()
{
    DuiLib::SetTextLookup([](const DuiLib::CDuiString& key) { return LoadLangString(key, L"UI"); });
}
