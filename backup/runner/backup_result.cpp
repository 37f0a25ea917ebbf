/*
 * Turns a backup run's integer result into a BackupOutcome: whether WM_BACKUP_DONE is posted and
 * with which wParam and lParam, and whether the statistics report gets a state and error code. It
 * also converts a byte count into the megabytes that a no-room message carries.
 */
#include "backup/runner/backup_result.h"

#include "backup/engine/backup_engine.h"
#include "foundation/settings/window_messages.h"

namespace {

// The lockdown refusals the main window answers with its "trust this computer" page.
constexpr int kLockdownPasswordProtected = -17;
constexpr int kLockdownInvalidHostId = -21;

}  // namespace

BackupOutcome MapBackupResult(int result, uint64_t requiredMegabytes, WPARAM failure)
{
    BackupOutcome outcome;
    outcome.post = true;
    // Only success sets state 1; every other branch leaves state at 0.
    if (result == 0) {
        outcome.lParam = kBackupDone;
        outcome.statistics = true;
        outcome.state = 1;
    } else if (result > 1) {
        outcome.lParam = kBackupMoreThanOneDevice;
    } else if (result == kLockdownInvalidHostId || result == kLockdownPasswordProtected) {
        outcome.lParam = kBackupLockdownRefused;
    } else if (result == kBackupNoSpace) {
        outcome.wParam = static_cast<WPARAM>(requiredMegabytes);
        outcome.lParam = kBackupNoDiskSpace;
    } else if (result == kBackupWrongPassword) {
        outcome.lParam = kBackupNoPassword;
    } else if (result == kBackupSwitchOffNotRecorded) {
        outcome.lParam = kBackupEncryptionNotRecorded;
    } else {
        // A cancel posts nothing, yet its statistics are still reported with its code.
        outcome.post = result != kBackupCancelled;
        outcome.wParam = failure;
        outcome.lParam = result;
        outcome.statistics = true;
        outcome.errorCode = result;
    }
    return outcome;
}

WPARAM NeededMegabytes(uint64_t bytes)
{
    // Float has a 24-bit mantissa, so large counts round before truncation; 1,572,864 bytes gives
    // 1.5, which truncates to 1.
    return static_cast<WPARAM>(static_cast<float>(bytes) * (1.0f / 1048576.0f));
}
