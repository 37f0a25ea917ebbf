// Scripted services of a backup: mobilebackup2 driving a first backup the way a device
// does (free space, listing, folders, uploads into "Snapshot", moves, the final status),
// and a notification proxy that accepts observations and answers the shutdown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/tests/fakedevice/fake_device.h"

// The device's backup encryption, shared between the fake and the test. While it is on,
// lockdown's "WillEncrypt" is true; "ChangePassword" with the right old password (the one
// the last switch on set, else the script's) switches it off, one with only a new password
// switches it on. Every switch is recorded, as "off" or "on:<new password>".
class FakeBackupEncryption {
public:
    explicit FakeBackupEncryption(bool on) : m_on(on) {}
    bool IsOn() const;
    std::vector<std::string> Changes() const;
    // The password the last switch on set; none before one, or since Reset.
    std::optional<std::string> PasswordSet() const;
    void SwitchOff();
    void SwitchOn(const std::string& password);
    // Back to on or off with no switch recorded, for a device used again.
    void Reset(bool on);

private:
    mutable std::mutex m_mutex;
    bool m_on;
    std::vector<std::string> m_changes;
    std::optional<std::string> m_password;
};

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
    // Runs on the device's side inside the upload of the files, once all it sent so far has
    // gone out: with a file's path and the bytes of its data sent, before its first data
    // frame (0), after each one, and so after the last one before the file's end mark. False
    // ends the service there, as an unplug at that moment would.
    std::function<bool(const std::string& path, size_t sent)> duringUpload;
    // The backup password that "ChangePassword" must name to switch encryption off.
    std::string password;
    // The switchable encryption; without it "WillEncrypt" is the profile's value.
    std::shared_ptr<FakeBackupEncryption> encryption;
    // Run on the device's side when "ChangePassword" switches encryption off: before the
    // switch, and after it before the answer. False ends the service there, as an unplug at
    // that moment would: nothing more is switched and no answer is sent.
    std::function<bool()> beforeSwitchOff;
    std::function<bool()> beforeSwitchOffAnswer;
};

FakeServiceHandler FakeBackupService(FakeBackupScript script);
// Relays each notification named in relayed as soon as the computer observes it.
FakeServiceHandler FakeNotificationProxy(std::vector<std::string> relayed = {});

// The services above under their names, added to profile.
void AddFakeBackupServices(FakeDeviceProfile& profile, FakeBackupScript script);

// The usual device of the script's identifier with the backup services.
FakeDeviceProfile BackupDeviceProfile(FakeBackupScript script);

class FakeUsbmuxd;
// That device, plugged in and trusted; its DeviceID.
uint32_t PlugBackupDevice(FakeUsbmuxd& mux, FakeBackupScript script);

// An XML "Status.plist" with the given snapshot state.
std::string StatusPlist(const char* snapshotState);
