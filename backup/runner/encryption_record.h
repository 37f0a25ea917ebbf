// The devices whose backup encryption may be off, kept in the settings folder so that a
// quit or a crash does not forget them: each device's id, when its encryption was asked to
// go off and its name as the user knows it. Never a password.
//
// [EncryptionOff] holds "<id>=<seconds>" per device; [EncryptionOffNames] holds "<id>=" and
// the name in double quotes, and [EncryptionOffNewPassword] "<id>=1" for a device that was
// sent a new password without an answer: sections that a reader of the times alone passes
// over.
#pragma once

#include <cstddef>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Name of the record in the per-user data folder.
inline constexpr wchar_t kEncryptionOffFileName[] = L"EncryptionOff.ini";

// When a device's encryption was asked to go off; empty when the record's time is damaged.
using EncryptionOffSince = std::optional<std::time_t>;

// What the record holds of one device.
struct EncryptionOffDevice {
    EncryptionOffSince since;
    // The device's name; empty when the record has none (kept by an older program, or damaged).
    std::wstring name;
    // A new password was sent to switch its encryption back on, and no answer came: a device
    // found encrypting may have taken it.
    bool newPasswordSent = false;

    bool operator==(const EncryptionOffDevice&) const = default;
};

// The longest device name kept, in characters.
inline constexpr std::size_t kMaxEncryptionOffNameLength = 64;

// The name as the record keeps it: control characters and line breaks become spaces, runs of
// spaces one, none at either end, at most kMaxEncryptionOffNameLength characters.
std::wstring CleanEncryptionOffName(std::wstring_view name);

// What became of a change of the record.
struct EncryptionRecordChange {
    bool written = false;
    // Not written: there is no usable place for the record (no settings folder known).
    bool unusablePath = false;
    // Not written: the record exists but cannot be read, so it is left as it is.
    bool unreadable = false;
    // Not written otherwise: why (an errno value).
    int error = 0;

    explicit operator bool() const { return written; }
};

// What the record holds, read whole.
struct EncryptionRecordContents {
    std::map<std::wstring, EncryptionOffDevice> devices;  // by id
    // The file exists but cannot be read: the devices it names are not known.
    bool unreadable = false;
};

class EncryptionOffRecord {
public:
    // path: the record file. Only an absolute path with a file name is usable; another keeps
    // nothing (every write fails as unusablePath).
    explicit EncryptionOffRecord(std::wstring path);

    // The devices recorded, by id. A line whose key is no device id is skipped, and so is a
    // name without its device's time; an unreadable file gives none (and is logged).
    std::map<std::wstring, EncryptionOffDevice> Read() const { return ReadContents().devices; }
    EncryptionRecordContents ReadContents() const;
    // The device's time and name (cleaned; an empty one leaves the one kept), and a new
    // password sent before forgotten (the device is switched off with the password it has).
    // Each change of the record, this one too, is one replacement of the file: a crash or a
    // full disk leaves it whole as it was or whole as changed. A new file is readable by the
    // user only.
    EncryptionRecordChange Add(const std::wstring& uniqueDeviceId, std::time_t since, const std::wstring& name);
    // A new password was sent to the device recorded, and no answer came.
    bool MarkNewPasswordSent(const std::wstring& uniqueDeviceId);
    // The device's time, name and mark of a new password sent.
    bool Remove(const std::wstring& uniqueDeviceId);

private:
    bool Usable() const;

    std::string m_path;
};
