/*
 * Lets device work proceed only when hookInPlace reports the hook, logging the refusal otherwise.
 */
#include "device/connect_hook_check.h"

#include "foundation/diagnostics/log.h"

bool DeviceConnectionsHeld(const char* refusedWork, bool (*hookInPlace)())
{
    if (hookInPlace()) return true;
    WriteLogLineA("[Tessaly]: This program does not see its device connections: %s\n", refusedWork);
    return false;
}
