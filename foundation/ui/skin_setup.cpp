#include "foundation/ui/skin_setup.h"

#include "foundation/settings/oem_branding.h"
#include "platform/duilib/core/paint_manager.h"

using DuiLib::CPaintManagerUI;

bool OpenSkinPackage()
{
    if (!theOemBranding.SelectSkinPackage()) return false;
    CPaintManagerUI::SetResourcePath(theOemBranding.skinFolder);
    if (!CPaintManagerUI::SetResourceZip(theOemBranding.skinPackageFile)) return false;
    CPaintManagerUI::SetSkinPath(kSkinLayoutFolder);
    CPaintManagerUI::ReloadSkin();
    return true;
}
