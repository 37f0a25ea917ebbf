// The devices whose backup encryption may be off, kept in the settings folder so that a
// quit or a crash does not forget them: each device's id and when its encryption was asked
// to go off. Never a password.
#pragma once

#include <ctime>
#include <map>
#include <optional>
#include <string>

// Name of the record in the per-user data folder.
inline constexpr wchar_t kEncryptionOffFileName[] = L"EncryptionOff.ini";

// When a device's encryption was asked to go off; empty when the record's time is damaged.
using EncryptionOffSince = std::optional<std::time_t>;

class EncryptionOffRecord {
public:
    // path: the record file; an empty path keeps nothing (every write fails).
    explicit EncryptionOffRecord(std::wstring path);

    // The devices recorded. A line whose key is no device id is skipped; an unreadable file
    // gives none (and is logged).
    std::map<std::wstring, EncryptionOffSince> Read() const;
    // Written atomically; a new file is readable by the user only. False when it failed.
    bool Add(const std::wstring& uniqueDeviceId, std::time_t since);
    bool Remove(const std::wstring& uniqueDeviceId);

private:
    std::string m_path;
};
