// Scripted services of a backup: mobilebackup2 driving a first backup the way a device
// does (free space, listing, folders, uploads into "Snapshot", moves, the final status),
// and a notification proxy that accepts observations and answers the shutdown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "device/tests/fakedevice/fake_device.h"

struct FakeBackupScript {
    std::string udid;
    // Files of the backup by their path inside the device's folder ("Manifest.db",
    // "ab/ab12..."), uploaded through "Snapshot" and then moved into place.
    std::vector<std::pair<std::string, std::string>> files;
    // A device error ending the backup (105: no space on the computer) with its text; the
    // snapshot then stays unfinished.
    uint64_t errorCode = 0;
    std::string errorDescription;
    // Runs on the device's side after the files were uploaded, before they are moved.
    std::function<void()> afterUpload;
    // The backup password that "ChangePassword" must name to switch encryption off.
    std::string password;
};

FakeServiceHandler FakeBackupService(FakeBackupScript script);
// Relays each notification named in relayed as soon as the computer observes it.
FakeServiceHandler FakeNotificationProxy(std::vector<std::string> relayed = {});

// The services above under their names, added to profile.
void AddFakeBackupServices(FakeDeviceProfile& profile, FakeBackupScript script);

// An XML "Status.plist" with the given snapshot state.
std::string StatusPlist(const char* snapshotState);
