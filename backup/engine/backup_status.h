// What the device tells about a backup beyond its files: the state of the snapshot in
// "Status.plist" and the space a backup needs when the computer has too little.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// True when "Status.plist" in root/udid holds the string "SnapshotState" equal to state.
bool IsSnapshotFinished(const std::string& root, const std::string& udid, const char* state);

// Which "Status.plist" root/udid holds: taken before a backup, so that only a list that
// backup wrote counts for it (an earlier backup's list says "finished" too).
struct StatusStamp {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
};
StatusStamp ReadStatusStamp(const std::string& root, const std::string& udid);

// A backup begun when before was taken is done: it wrote "Status.plist" anew, the list
// says "finished", and no "Snapshot" folder of files still to be moved into place is left.
bool IsBackupFinished(const std::string& root, const std::string& udid, const StatusStamp& before);

// Megabytes needed, from a device's error description that ends in "(have < need)" or
// "(have < part + part)": (bytes >> 20) + 1, or 0 when the description has no such part.
uint64_t ParseRequiredBackupSize(const char* description);
