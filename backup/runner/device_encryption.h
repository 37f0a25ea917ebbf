// Where each device's backup encryption stands, from the moment the program asks the device
// to switch it off until the device is seen encrypting again: one step per device, kept in
// memory with the password when it is known and in the record file without it. A device
// that is not listed encrypts as it did (or was never switched off by the program).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backup/prompt/password_text.h"
#include "backup/runner/encryption_record.h"

// What can be told of a device's backup encryption.
enum class EncryptionOutlook {
    kOn,                   // nothing: the program never left it off
    kBackOnAtReturn,       // it may be off; the program holds its password and switches it back on
    kNewPasswordAtReturn,  // it may be off; at its return the device is asked, and the user for a
                           // new password when it is off
    kMayStayOff,           // it may be off; the user declined or the device refused: nothing more
                           // happens in this run
};

class DeviceEncryptionStates {
public:
    // Each device of the record (at recordPath) may be off, with its password unknown.
    explicit DeviceEncryptionStates(std::wstring recordPath);

    // The record's folder; empty when there is none.
    std::wstring RecordFolder() const;
    // The record existed at the start but could not be read (and has not been written since):
    // the devices it names are not known.
    bool RecordUnreadable() const;

    // Before a backup asks the device to switch its encryption off, with the password the
    // backup holds: recorded first. When the record cannot be written (or there is no usable
    // record path), nothing changes and the switch-off must not be asked. A record that could
    // not be read at the start and can be now adds its devices.
    EncryptionRecordChange MarkSwitchOff(const std::wstring& uniqueDeviceId, const std::wstring& deviceName);
    // The device encrypts: it confirmed the switch back on, answered that it switched nothing
    // off, or said that it encrypts. Gone from memory and from the record.
    void Clear(const std::wstring& uniqueDeviceId);
    // A backup switches it back on with the password it holds.
    void SwitchOnAsked(const std::wstring& uniqueDeviceId);
    // Not reached: switched back on with this password at its return (taken over and wiped here).
    void KeepPassword(const std::wstring& uniqueDeviceId, std::wstring& password);
    // Not reached, its password not known: asked about at its return.
    void AskAtReturn(const std::wstring& uniqueDeviceId);
    // A new password was sent and not answered: asked about at its return, where a device
    // found encrypting took it (kept in the record until then).
    void NewPasswordUnanswered(const std::wstring& uniqueDeviceId);
    // Declined or refused: nothing more in this run (a later run asks again).
    void LeaveForThisRun(const std::wstring& uniqueDeviceId);
    // Its switch back on found the device connected and silent: said until a restore begins
    // or the step changes.
    void MarkUnanswered(const std::wstring& uniqueDeviceId);
    bool Unanswered(const std::wstring& uniqueDeviceId) const;

    // What a switch back on at the device's return works with.
    struct Restore {
        std::shared_ptr<const KeptPassword> password;  // null: the device is asked, then the user
        EncryptionOffSince since;
        bool newPasswordSent = false;  // see NewPasswordUnanswered
    };
    // The device is back: its restore begins, unless none is due (not listed, held by a backup
    // or a restore, or left for this run).
    std::optional<Restore> BeginRestore(const std::wstring& uniqueDeviceId);
    // The restore begun did not start: the device waits as it did.
    void AbandonRestore(const std::wstring& uniqueDeviceId, const Restore& restore);

    bool Any() const;
    EncryptionOutlook Outlook(const std::wstring& uniqueDeviceId) const;
    // Every device whose encryption may be off, with the moment it went off and its name.
    std::map<std::wstring, EncryptionOffDevice> MayBeOff() const;
    // Those of them whose password is not known and that no backup or restore holds.
    std::map<std::wstring, EncryptionOffDevice> WithoutPassword() const;

private:
    enum class Step {
        kSwitchOffAsked,      // a backup asks the device to switch off, or backs up without it
        kOffPasswordKept,     // waits for its return with the password
        kOffPasswordUnknown,  // waits for its return without it
        kOffLeftForThisRun,   // declined or refused in this run
        kSwitchOnAsked,       // a backup or a restore switches it on with the password it holds
        kNewPasswordAsked,    // a restore asks the device, then the user for a new password
    };
    struct Device {
        Step step = Step::kOffPasswordUnknown;
        EncryptionOffSince since;
        std::wstring name;  // empty when not known
        std::shared_ptr<const KeptPassword> password;  // kOffPasswordKept only
        bool newPasswordSent = false;
        bool unanswered = false;  // see MarkUnanswered
    };
    // The device's new step, when it is listed (null otherwise); a password it kept goes.
    Device* Set(const std::wstring& uniqueDeviceId, Step step);

    // The record's devices, each with its password unknown, where none is listed yet.
    void AddRecorded(const std::map<std::wstring, EncryptionOffDevice>& recorded);

    const std::wstring m_recordPath;
    mutable std::mutex m_mutex;
    // Written under m_mutex, so that the file and the memory change in the same order.
    EncryptionOffRecord m_record;
    bool m_recordUnreadable = false;
    std::map<std::wstring, Device> m_devices;  // by device id
};
