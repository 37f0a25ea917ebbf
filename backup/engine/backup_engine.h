// The own backup engine: a full backup of the one connected device over mobilebackup2
// into root/UniqueDeviceID, answering the device's requests (CBackupTransfer), reporting
// progress, and switching the device's backup encryption off with the backup password.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <plist/plist.h>

#include "backup/engine/backup_connection.h"
#include "foundation/settings/backup_progress.h"
#include "platform/winmsg/window_message.h"

// Results of Backup besides 0, a device count above 1 and library error codes.
enum : int {
    kBackupNoSpace = -105,          // the computer lacks space; see RequiredSizeMb
    kBackupCancelled = -9999,
    kBackupWrongPassword = -207,    // from DisableEncryption
    kBackupNotFinished = -256,      // the loop ended but the snapshot is not "finished"
};

// EnableEncryption's result when the device encrypts its backups already: nothing was sent,
// and the device keeps the password it has.
inline constexpr int kBackupEncryptionWasOn = 1;

class CBackupEngine {
public:
    CBackupEngine() = default;

    // Asks a running backup to stop; also set by the device's cancel notification.
    void Cancel();
    // The device went: the running call's connection to it is shut down, as an unplug closes
    // it, so that the call ends at once as a lost connection (not as cancelled). Any thread.
    void DeviceRemoved();
    // 0 once the device's snapshot is "finished", or when the device will only make an
    // encrypted backup (willEncrypt set, nothing written); else the failure. A received
    // file that does not fit on the disk ends the backup as kBackupNoSpace with a required
    // size of 0, whatever the snapshot says.
    int Backup(HWND window, const char* root, bool& willEncrypt);
    // 0, the negated device error (-207 for a wrong password), kBackupCancelled when
    // cancelled before the device answered, or a library error code. The password goes to
    // the device as UTF-8, is written nowhere and is wiped from the request once sent.
    int DisableEncryption(const wchar_t* password);
    // Switches the backup encryption of the device by that id on with the password; results
    // as above, -1 when that device is not connected. A device whose encryption is on
    // already gives kBackupEncryptionWasOn and keeps its password.
    int EnableEncryption(const wchar_t* password, const std::string& udid);
    // Asks the device by that id whether it encrypts its backups: 0 with encrypting set, or
    // the failure (-1 when that device is not connected).
    int ReadEncryption(const std::string& udid, bool& encrypting);

    uint64_t RequiredSizeMb() const { return m_requiredSizeMb; }
    // What the last call that failed ran into (kBackupFailure... of window_messages.h).
    WPARAM LastFailure() const { return m_failure; }
    void SetProgressSink(IBackupProgress* sink) { m_progress = sink; }

private:
    struct Session;
    // Opens the only connected device, or the one by udid when it is given.
    int OpenSession(Session& session, bool report, const std::string& udid = {});
    // The recorded result; diskFull is set when a received file did not fit on the disk.
    int RunMessageLoop(Session& session, HWND window, const std::string& root, bool& diskFull);
    void Report(float percent, int phase);
    void EvaluateResult(plist_t message, int& result);
    // "ChangePassword" with the old and/or the new password (null: not sent).
    int ChangePassword(const wchar_t* oldPassword, const wchar_t* newPassword, const std::string& udid = {});
    // Records what a failing step ran into and hands its code on.
    int Failed(int code, WPARAM failure);

    std::atomic<uint64_t> m_requiredSizeMb{0};
    std::atomic<WPARAM> m_failure{0};
    IBackupProgress* m_progress = nullptr;
    CConnectionCut m_cut;
};

// The notification-proxy callback: the device's cancel request sets the cancel flag.
void OnBackupNotification(const char* name, void* user);
