// The sink through which a backup reports; the main window implements it by posting
// WM_BACKUP_DONE (0, 1) and WM_BACKUP_PROGRESS (phase, percent as an integer), so both may be
// called from any thread. The runner holds it without owning it.
#pragma once

class IBackupProgress {
public:
    // The backup has ended (the waiter on Apple's backup tool calls it).
    virtual void OnBackupFinished() = 0;
    // Phase 0 set-up and the device's own progress, 1 the check of an existing backup,
    // 2 the moving of received files.
    virtual void OnBackupProgress(float percent, int phase) = 0;

protected:
    // Never deleted through the interface.
    ~IBackupProgress() = default;
};
