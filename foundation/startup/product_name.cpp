/*
 * Reads both the UI language text and the branding, so it must run after LoadOemBranding, as
 * start-up does.
 */
#include "foundation/startup/product_name.h"

#include "foundation/language/language_text.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/settings/process_values.h"

void LoadProductName()
{
    ProductDisplayName = LoadLangString(L"ProductName", L"UI");
    if (!theOemBranding.productName.empty()) ProductDisplayName = theOemBranding.productName;
}
