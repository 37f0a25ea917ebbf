// What a backup's result becomes: the WM_BACKUP_DONE the main window gets and the
// statistics report.
#pragma once

#include <cstdint>

#include "platform/winmsg/window_message.h"

// The runner's own result: the device encrypts its backups, and switching that off could not
// be recorded, so it was not asked.
inline constexpr int kBackupSwitchOffNotRecorded = -9998;

struct BackupOutcome {
    bool post = false;        // WM_BACKUP_DONE (wParam, lParam) is posted
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool statistics = false;  // reported with state and errorCode
    int state = 0;
    int errorCode = 0;
};

// 0 done (1); a device count above 1 (2); -21 or -17 the device refused (3); -105 no room,
// with the megabytes (4); -207 no password (5); kBackupSwitchOffNotRecorded (7); -9999
// cancelled (nothing); any other value itself, with what failed (kBackupFailure...) as
// wParam. Done, cancelled and other failures are reported.
BackupOutcome MapBackupResult(int result, uint64_t requiredMegabytes, WPARAM failure);

// Megabytes of a byte count as a 32-bit float scaled by 2^-20 and truncated: the room a
// backup needs when no drive can take it.
WPARAM NeededMegabytes(uint64_t bytes);
