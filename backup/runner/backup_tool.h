// The external backup tool: Debian's idevicebackup2 (libimobiledevice-utils). It stands
// where the machine registry's Mobile Device Support entry says, or on the PATH.
#pragma once

#include <string>
#include <vector>

inline constexpr char kBackupToolName[] = "idevicebackup2";

// HKEY_LOCAL_MACHINE "SOFTWARE\Apple Inc.\Apple Mobile Device Support\Shared" value
// "MobileDeviceDLL" names a file; the tool beside it, when it is an executable file there.
// Empty otherwise.
std::wstring GetAppleBackupToolPath();

// The first executable "idevicebackup2" of the PATH's absolute folders; empty when none.
std::wstring FindBackupToolOnPath();

// The tool's arguments for a backup of the device into the folder (it writes
// folder/<device id>); each one argument, never read by a shell.
std::vector<std::string> BackupToolArguments(const std::wstring& toolPath, const std::wstring& uniqueDeviceId,
                                             const std::wstring& folder);
