/*
 * Sets ProductDisplayName from the language text, and a non-empty branding product name overrides
 * it.
 */
#include "foundation/product_name.h"

#include "foundation/language_text.h"
#include "foundation/oem_branding.h"
#include "foundation/process_values.h"

void LoadProductName()
{
    ProductDisplayName = LoadLangString(L"ProductName", L"UI");
    if (!theOemBranding.productName.empty()) ProductDisplayName = theOemBranding.productName;
}
