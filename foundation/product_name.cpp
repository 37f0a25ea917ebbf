#include "foundation/product_name.h"

#include "foundation/oem_branding.h"
#include "foundation/process_values.h"

void LoadProductName(const FoundationHooks& hooks)
{
    ProductDisplayName = hooks.loadLangString ? hooks.loadLangString(L"ProductName", L"UI") : std::wstring();
    if (!theOemBranding.productName.empty()) ProductDisplayName = theOemBranding.productName;
}
