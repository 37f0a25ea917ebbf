// The own backup engine: a full backup of a connected device over mobilebackup2 into
// root/UniqueDeviceID, answering the device's requests (CBackupTransfer), reporting
// progress, and switching the device's backup encryption off and on with the backup
// password.
//
// Every call names its device by id and opens only that device, whatever else is connected
// (a call given no id opens the only device, and answers the count when there are more).
// Every connection a call opens is held from its connect (see backup_connection.h), so a
// call ends within a moment of a cancel or of the device's removal wherever it is: in the
// lockdown handshake and its TLS step, a service's start, the version exchange, the
// notification proxy or the message loops. Only usbmuxd's own answers (the device list, a
// pairing record, a connect), which libusbmuxd waits up to 5 s for each, are not cut short;
// a connection usbmuxd opens after the call was told to end is closed before it is used. In
// a program whose connects do not reach the hook (connect_scope.h) no call is made: -1.
// - Cancel (the runner's, for the whole run) ends the running call and every later call of
//   this engine with kBackupCancelled, nothing sent after it; the device's own cancel
//   request ends the call it came in.
// - DeviceRemoved ends the running call as a lost connection (LastFailure
//   kBackupFailureConnectionLost): the connections it holds are shut down, and nothing of
//   its own is sent after it. A removal heard between calls is forgotten.
// - A connection that ends (an unplug) ends the call as a lost connection, whatever code the
//   library gave. kBackupFailureDeviceRefused is said only when the device answered with a
//   refusal on a connection that still stands.
// - A device that answers nothing for the no-answer bound (30 s unless the engine is given
//   another) at any step ends the call as kBackupFailureNoAnswer, its connections shut down.
//   The bound counts only while the call waits on the device (a library exchange with it, a
//   send, a receive): the computer's own work between two of its messages (the free space's
//   size walk, removals and moves, the files written and their checks) never counts.
//   The exception are the waits on the device's owner, which have no bound and which the
//   owner-wait listener hears of: the answer to "ChangePassword" (the device may ask for its
//   passcode first) and the device's first message after the "Backup" request (a locked
//   device begins once it is unlocked). The device's first bytes end such a wait.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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
    // clock: what the bound counts in (null: the steady clock).
    explicit CBackupEngine(std::chrono::milliseconds noAnswerBound = kNoAnswerBound,
                           std::shared_ptr<const CSilenceClock> clock = nullptr)
        : m_stop(noAnswerBound, std::move(clock))
    {
    }

    // Ends the running call and every later one (see above). Any thread.
    void Cancel();
    // The device went: the running call ends as a lost connection (see above). Any thread.
    void DeviceRemoved();
    // Backs up the device by udid (or the only device when udid is empty): 0 once its
    // snapshot is "finished", or when the device will only make an encrypted backup
    // (willEncrypt set, nothing written); else the failure, kBackupCancelled when cancelled,
    // -1 when that device is not connected. A received file that does not fit on the disk
    // ends the backup as kBackupNoSpace with a required size of 0, whatever the snapshot says.
    int Backup(HWND window, const char* root, const std::string& udid, bool& willEncrypt);
    // Switches the backup encryption of the device by udid off with the password: 0, the
    // negated device error (-207 for a wrong password), kBackupCancelled when cancelled
    // before the device answered, -1 when that device is not connected, or a library error
    // code. The password goes to the device as UTF-8 and is written nowhere; the engine's
    // own copies are wiped once sent, the library's (its copy of the request and the
    // serialised message) are freed unwiped.
    int DisableEncryption(const wchar_t* password, const std::string& udid);
    // Switches it on with the password; results as above. A device whose encryption is on
    // already gives kBackupEncryptionWasOn and keeps its password.
    int EnableEncryption(const wchar_t* password, const std::string& udid);
    // Asks the device by udid whether it encrypts its backups: 0 with encrypting set, or the
    // failure as above.
    int ReadEncryption(const std::string& udid, bool& encrypting);

    uint64_t RequiredSizeMb() const { return m_requiredSizeMb; }
    // What the last call that failed ran into (kBackupFailure... of window_messages.h).
    WPARAM LastFailure() const { return m_failure; }
    void SetProgressSink(IBackupProgress* sink) { m_progress = sink; }
    // Told on the call's thread when a wait on the device's owner begins (true) and ends
    // (false); set before the first call.
    void SetOwnerWaitListener(std::function<void(bool waiting)> listener) { m_ownerWaitListener = std::move(listener); }
    // Told on the call's thread of each item of the device's folder that a backup is about to
    // remove; set before the first call (a test makes the disk slow with it).
    void SetRemovalHook(std::function<void(const std::string& path)> hook) { m_removalHook = std::move(hook); }

private:
    struct Session;
    struct DeviceMessage;
    struct OwnerWait;
    // A call begins; its end at once when the run is cancelled, else 0.
    int Begin();
    // Opens the device by udid, or the only connected device when udid is empty, its
    // services and the protocol.
    int OpenSession(Session& session, bool report, const std::string& udid);
    int ExchangeVersions(Session& session);
    // The device's next message, once it is there (or after a turn without one). Its first
    // bytes end a wait on the owner.
    DeviceMessage Receive(const Session& session);
    void SetOwnerWait(bool waiting);
    // The recorded result; diskFull is set when a received file did not fit on the disk.
    int RunMessageLoop(Session& session, HWND window, const std::string& root, bool& diskFull);
    void Report(float percent, int phase);
    void EvaluateResult(plist_t message, int& result);
    // "ChangePassword" with the old and/or the new password (null: not sent).
    int ChangePassword(const wchar_t* oldPassword, const wchar_t* newPassword, const std::string& udid);
    // Records what a failing step ran into and hands its code on.
    int Failed(int code, WPARAM failure);
    // The end of a call told to end: kBackupCancelled, a lost connection when the device
    // went, or no answer when it was silent; 0 while it goes on.
    int Stopped();
    // A failed request to usbmuxd (the device list, the device): the call's end when it was
    // told to end meanwhile, else a lost connection.
    int UsbmuxdFailed(int code);
    // A failed lockdown step: a refusal when the device named an error and its connection
    // stands, else a lost connection.
    int LockdownFailed(int code, const Session& session);
    // Whether the call's connection to the device has ended: a connection found closed, or,
    // where none can be asked, the device no longer listed.
    bool ConnectionEnded(const Session& session) const;

    std::atomic<uint64_t> m_requiredSizeMb{0};
    std::atomic<WPARAM> m_failure{0};
    IBackupProgress* m_progress = nullptr;
    std::function<void(bool)> m_ownerWaitListener;
    std::function<void(const std::string&)> m_removalHook;
    bool m_ownerWaiting = false;  // the call's thread's
    CCallStop m_stop;
};

// The notification-proxy callback; user is the CCallStop of the call that observes: the
// device's cancel request ends that call.
void OnBackupNotification(const char* name, void* user);
