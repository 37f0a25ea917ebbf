// Apple mobile devices on the USB bus, from sysfs: the devices of vendor 05ac whose product
// ids Debian's usbmuxd udev rule serves (12[9a]x and 8600).
#pragma once

#include <string>

// The number of Apple mobile devices under <sysfsRoot>/bus/usb/devices.
int CountAppleUsbDevices(const std::string& sysfsRoot);

// Writes "0" and then "1" to the "authorized" attribute of each of them, so that the
// system binds its driver anew; a device whose attribute cannot be written is logged and
// skipped. The number of devices restarted.
int RestartAppleUsbDevice(const std::string& sysfsRoot);
