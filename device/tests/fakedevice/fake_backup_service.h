// Scripted services of a backup: mobilebackup2 driving a first backup the way a device
// does (free space, listing, folders, uploads into "Snapshot", moves, the final status),
// and a notification proxy that accepts observations and answers the shutdown.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "device/tests/fakedevice/fake_device.h"

struct FakeBackupScript {
    std::string udid;
    // Files of the backup by their path inside the device's folder ("Manifest.db",
    // "ab/ab12..."), uploaded through "Snapshot" and then moved into place.
    std::vector<std::pair<std::string, std::string>> files;
};

FakeServiceHandler FakeBackupService(FakeBackupScript script);
FakeServiceHandler FakeNotificationProxy();

// The services above under their names, added to spec.
void AddFakeBackupServices(FakeDeviceSpec& spec, FakeBackupScript script);

// An XML "Status.plist" with the given snapshot state.
std::string StatusPlist(const char* snapshotState);
