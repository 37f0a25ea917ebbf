// The product name shown in windows.
#pragma once

#include "foundation/foundation_hooks.h"

// ProductDisplayName = the "ProductName" text of section "UI", replaced by the branding's
// ProductName when that is not empty.
void LoadProductName(const FoundationHooks& hooks);
