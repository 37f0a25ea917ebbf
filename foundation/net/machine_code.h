// The MachineCode of the usage reports: a stable identifier of this computer that is
// specific to this program, so that the system's own machine id never leaves the computer
// and cannot be matched with what other programs send.
#pragma once

#include "foundation/startup/foundation_hooks.h"

#include <string>

// 32 upper-case hexadecimal digits: HMAC-SHA256 keyed with the machine id (the 128-bit id
// of /etc/machine-id, else /var/lib/dbus/machine-id) over this program's own id, cut to 128
// bits. Empty when no machine id can be read. machineIdFile replaces the system's files.
std::string ComputeMachineCode(const std::string& machineIdFile = {});

// Sets the start-up's machineCode hook to ComputeMachineCode.
void AddMachineCodeHook(FoundationHooks& hooks);
