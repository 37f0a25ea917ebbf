// The device support as Debian ships it: the USB multiplexer "usbmuxd" (the driver) and
// "libimobiledevice-utils" (Mobile Device Support with the backup tool), from Debian's
// signed archive. Nothing is downloaded here and the program never becomes root: packages
// are installed only by the installer command of the settings, whose default
// ("pkexec apt-get install --yes") asks the user for an administrator's password.
#pragma once

#include <string>
#include <vector>

inline constexpr char kUsbDriverPackage[] = "usbmuxd";
inline constexpr char kMobileDeviceSupportPackage[] = "libimobiledevice-utils";

// dpkg-query's status of the package is "install ok installed".
bool IsDebianPackageInstalled(const std::string& package);

// "Config.ini" [Driver] "InstallCommand" of the program (under the per-user overlay) split
// at blanks; the default when the key is missing, nothing when it is empty.
std::vector<std::string> ConfiguredInstallCommand();

// Runs the command with the package as its last argument and waits for it; true when it
// exited with 0.
bool InstallDebianPackage(const std::vector<std::string>& command, const std::string& package);
