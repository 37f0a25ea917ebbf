// What the device tells about a backup beyond its files: the state of the snapshot in
// "Status.plist" and the space a backup needs when the computer has too little.
#pragma once

#include <cstdint>
#include <string>

// True when "Status.plist" in root/udid holds the string "SnapshotState" equal to state.
bool IsSnapshotFinished(const std::string& root, const std::string& udid, const char* state);

// Megabytes needed, from a device's error description that ends in "(have < need)" or
// "(have < part + part)": (bytes >> 20) + 1, or 0 when the description has no such part.
uint64_t ParseRequiredBackupSize(const char* description);
