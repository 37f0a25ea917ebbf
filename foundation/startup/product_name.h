// The product name shown in windows.
#pragma once

// ProductDisplayName = the "ProductName" text of section "UI", replaced by the branding's
// ProductName when that is not empty.
void LoadProductName();
