/*
 * Keeps, per device id, a Step in a map guarded by m_mutex and mirrored without passwords in an
 * EncryptionOffRecord file. Construction loads the file's devices as waiting with an unknown
 * password. MarkSwitchOff writes the file before listing a device, and Clear removes it from both.
 * The step setters move a listed device between waiting, password-kept and left-for-this-run.
 * BeginRestore hands a restore the password and off time, and AbandonRestore puts them back.
 * Outlook, MayBeOff and WithoutPassword only read the map.
 */
#include "backup/runner/device_encryption.h"

#include <ctime>
#include <utility>

#include "foundation/diagnostics/log.h"

DeviceEncryptionStates::DeviceEncryptionStates(std::wstring recordPath)
    : m_recordPath(std::move(recordPath)), m_record(m_recordPath)
{
    const EncryptionRecordContents contents = m_record.ReadContents();
    m_recordUnreadable = contents.unreadable;
    AddRecorded(contents.devices);
}

void DeviceEncryptionStates::AddRecorded(const std::map<std::wstring, EncryptionOffDevice>& recorded)
{
    // try_emplace leaves devices already in memory untouched, so re-reading the file never
    // replaces a known step or kept password.
    for (const auto& [udid, device] : recorded)
        m_devices.try_emplace(udid,
                              Device{Step::kOffPasswordUnknown, device.since, device.name, nullptr, device.newPasswordSent});
}

bool DeviceEncryptionStates::RecordUnreadable() const
{
    std::lock_guard lock(m_mutex);
    return m_recordUnreadable;
}

std::wstring DeviceEncryptionStates::RecordFolder() const
{
    const auto slash = m_recordPath.rfind(L'/');
    // "/a/b/r.ini" gives "/a/b", "/r.ini" gives "/" and a path without '/' gives empty.
    return slash == std::wstring::npos ? std::wstring() : m_recordPath.substr(0, slash == 0 ? 1 : slash);
}

EncryptionRecordChange DeviceEncryptionStates::MarkSwitchOff(const std::wstring& uniqueDeviceId,
                                                             const std::wstring& deviceName)
{
    std::lock_guard lock(m_mutex);
    const auto listed = m_devices.find(uniqueDeviceId);
    // Off since the first request that was not confirmed undone.
    const std::time_t since =
        listed != m_devices.end() && listed->second.since ? *listed->second.since : std::time(nullptr);
    std::wstring name = CleanEncryptionOffName(deviceName);
    // A name that cleans to nothing falls back to the one already known.
    if (name.empty() && listed != m_devices.end()) name = listed->second.name;
    // Written again at every request: a record lost or refused before is tried once more.
    const EncryptionRecordChange recorded = m_record.Add(uniqueDeviceId, since, name);
    // On a failed write, memory stays as it was, so no device is marked as asked without a file
    // entry.
    if (!recorded) return recorded;
    // The assignment drops any kept password and the unanswered flag and resets newPasswordSent,
    // matching Add's removal of the new-password entry.
    m_devices[uniqueDeviceId] = {Step::kSwitchOffAsked, since, name, nullptr};
    // Readable again: the devices it named are known now.
    if (std::exchange(m_recordUnreadable, false)) AddRecorded(m_record.Read());
    return recorded;
}

void DeviceEncryptionStates::Clear(const std::wstring& uniqueDeviceId)
{
    std::lock_guard lock(m_mutex);
    // A device absent from memory leaves the file untouched.
    if (m_devices.erase(uniqueDeviceId) == 0) return;
    if (!m_record.Remove(uniqueDeviceId))
        WriteLogLine(L"The record of the device's switched-off backup encryption could not be cleared");
}

DeviceEncryptionStates::Device* DeviceEncryptionStates::Set(const std::wstring& uniqueDeviceId, Step step)
{
    const auto device = m_devices.find(uniqueDeviceId);
    if (device == m_devices.end()) return nullptr;
    device->second.step = step;
    device->second.password.reset();
    device->second.unanswered = false;
    return &device->second;
}

void DeviceEncryptionStates::SwitchOnAsked(const std::wstring& uniqueDeviceId)
{
    std::lock_guard lock(m_mutex);
    Set(uniqueDeviceId, Step::kSwitchOnAsked);
}

void DeviceEncryptionStates::KeepPassword(const std::wstring& uniqueDeviceId, std::wstring& password)
{
    // The KeptPassword is made before locking; for an unlisted device it is dropped unused.
    auto kept = std::make_shared<const KeptPassword>(password);
    std::lock_guard lock(m_mutex);
    if (Device* device = Set(uniqueDeviceId, Step::kOffPasswordKept)) device->password = std::move(kept);
}

void DeviceEncryptionStates::AskAtReturn(const std::wstring& uniqueDeviceId)
{
    std::lock_guard lock(m_mutex);
    Set(uniqueDeviceId, Step::kOffPasswordUnknown);
}

void DeviceEncryptionStates::NewPasswordUnanswered(const std::wstring& uniqueDeviceId)
{
    std::lock_guard lock(m_mutex);
    Device* device = Set(uniqueDeviceId, Step::kOffPasswordUnknown);
    if (!device) return;
    device->newPasswordSent = true;
    // A failed file write is only logged; the flag set in memory stays.
    if (!m_record.MarkNewPasswordSent(uniqueDeviceId))
        WriteLogLine(L"A new password sent to a device without an answer could not be recorded");
}

void DeviceEncryptionStates::LeaveForThisRun(const std::wstring& uniqueDeviceId)
{
    std::lock_guard lock(m_mutex);
    Set(uniqueDeviceId, Step::kOffLeftForThisRun);
}

std::optional<DeviceEncryptionStates::Restore> DeviceEncryptionStates::BeginRestore(const std::wstring& uniqueDeviceId)
{
    std::lock_guard lock(m_mutex);
    const auto listed = m_devices.find(uniqueDeviceId);
    if (listed == m_devices.end()) return std::nullopt;
    Device& device = listed->second;
    // The Restore takes the password pointer, the off time and the flag before the device's own
    // copy is reset.
    Restore restore{device.password, device.since, device.newPasswordSent};
    // Only the two waiting steps start a restore. Asked, held and left-for-this-run devices return
    // nullopt and keep their step.
    if (device.step == Step::kOffPasswordKept) device.step = Step::kSwitchOnAsked;
    else if (device.step == Step::kOffPasswordUnknown) device.step = Step::kNewPasswordAsked;
    else return std::nullopt;
    device.password.reset();
    device.unanswered = false;
    return restore;
}

void DeviceEncryptionStates::AbandonRestore(const std::wstring& uniqueDeviceId, const Restore& restore)
{
    std::lock_guard lock(m_mutex);
    // A restore that carried a password returns the device to kOffPasswordKept with that same
    // pointer; otherwise it goes to kOffPasswordUnknown.
    if (Device* device = Set(uniqueDeviceId, restore.password ? Step::kOffPasswordKept : Step::kOffPasswordUnknown))
        device->password = restore.password;
}

void DeviceEncryptionStates::MarkUnanswered(const std::wstring& uniqueDeviceId)
{
    std::lock_guard lock(m_mutex);
    // Only the flag changes; the next Set clears it again.
    if (const auto device = m_devices.find(uniqueDeviceId); device != m_devices.end()) device->second.unanswered = true;
}

bool DeviceEncryptionStates::Unanswered(const std::wstring& uniqueDeviceId) const
{
    std::lock_guard lock(m_mutex);
    const auto device = m_devices.find(uniqueDeviceId);
    return device != m_devices.end() && device->second.unanswered;
}

bool DeviceEncryptionStates::Any() const
{
    std::lock_guard lock(m_mutex);
    return !m_devices.empty();
}

EncryptionOutlook DeviceEncryptionStates::Outlook(const std::wstring& uniqueDeviceId) const
{
    std::lock_guard lock(m_mutex);
    const auto device = m_devices.find(uniqueDeviceId);
    // An unlisted device is one the program never left off.
    if (device == m_devices.end()) return EncryptionOutlook::kOn;
    switch (device->second.step) {
    case Step::kSwitchOffAsked:
    case Step::kOffPasswordKept:
    case Step::kSwitchOnAsked: return EncryptionOutlook::kBackOnAtReturn;
    case Step::kOffPasswordUnknown:
    case Step::kNewPasswordAsked: return EncryptionOutlook::kNewPasswordAtReturn;
    case Step::kOffLeftForThisRun: return EncryptionOutlook::kMayStayOff;
    }
    // Reached only for a value outside the enumerators.
    return EncryptionOutlook::kMayStayOff;
}

std::map<std::wstring, EncryptionOffDevice> DeviceEncryptionStates::MayBeOff() const
{
    std::map<std::wstring, EncryptionOffDevice> devices;
    std::lock_guard lock(m_mutex);
    for (const auto& [udid, device] : m_devices) devices[udid] = {device.since, device.name};
    return devices;
}

std::map<std::wstring, EncryptionOffDevice> DeviceEncryptionStates::WithoutPassword() const
{
    std::map<std::wstring, EncryptionOffDevice> devices;
    std::lock_guard lock(m_mutex);
    for (const auto& [udid, device] : m_devices)
        if (device.step == Step::kOffPasswordUnknown || device.step == Step::kOffLeftForThisRun)
            devices[udid] = {device.since, device.name};
    return devices;
}
