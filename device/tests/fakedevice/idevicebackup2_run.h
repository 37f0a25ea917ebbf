// Debian's idevicebackup2 (libimobiledevice-utils) making a backup of a device: the
// standard client that the fake device and the own engine are checked and measured
// against. It finds usbmuxd through the caller's environment: USBMUXD_SOCKET_ADDRESS names
// the fake one.
#pragma once

#include <string>

struct IdeviceBackup2Run {
    int startError = 0;  // errno when the program could not be started
    int exitCode = -1;   // its exit status once it ended
    std::string output;  // what it printed on standard output and error
    bool Succeeded() const { return startError == 0 && exitCode == 0; }
};

// Runs "idevicebackup2 -u udid backup root" from an argument vector and waits for it; its
// output passes through the file outputPath, which is left behind.
IdeviceBackup2Run RunIdeviceBackup2(const std::string& udid, const std::string& root, const std::string& outputPath);
