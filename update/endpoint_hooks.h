// Lets the foundation's start-up, which is built below the endpoint table, build the table
// and take the addresses it needs from it.
#pragma once

#include "foundation/startup/foundation_hooks.h"

// Sets the hooks initServerUrls (InitServerUrls), siblingInstallerUrl and installerUrl (the
// branding's installer defaults) and reportServiceHost; the entry point passes them to the
// start-up.
void AddEndpointHooks(FoundationHooks& hooks);
