#include "backup/runner/encryption_record.h"

#include <charconv>

#include "backup/runner/device_id.h"
#include "foundation/diagnostics/log.h"
#include "platform/ini/atomic_file.h"
#include "platform/ini/ini_file.h"
#include "platform/text/utf.h"

namespace {

constexpr char kSection[] = "EncryptionOff";

EncryptionOffSince ParseSince(const std::string& value)
{
    long long seconds = 0;
    const char* end = value.data() + value.size();
    const auto [last, error] = std::from_chars(value.data(), end, seconds);
    if (error != std::errc() || last != end || seconds <= 0) return std::nullopt;
    return static_cast<std::time_t>(seconds);
}

}  // namespace

EncryptionOffRecord::EncryptionOffRecord(std::wstring path) : m_path(WideToUtf8(path)) {}

std::map<std::wstring, EncryptionOffSince> EncryptionOffRecord::Read() const
{
    std::map<std::wstring, EncryptionOffSince> devices;
    if (m_path.empty()) return devices;
    const FileReadResult file = ReadWholeFile(m_path, kMaxSettingsFileBytes);
    if (file.status == FileReadStatus::Missing) return devices;
    if (file.status == FileReadStatus::Failed) {
        WriteLogLine(L"The record of devices whose backup encryption is off could not be read");
        return devices;
    }
    for (const auto& [key, value] : IniFile(m_path).ReadSection(kSection)) {
        const std::wstring id = Utf8ToWide(key);
        if (!IsValidUniqueDeviceId(id)) continue;
        devices[id] = ParseSince(value);
    }
    return devices;
}

bool EncryptionOffRecord::Add(const std::wstring& uniqueDeviceId, std::time_t since)
{
    IniFile file(m_path);
    return !m_path.empty() && file.WriteString(kSection, WideToUtf8(uniqueDeviceId), std::to_string(since));
}

bool EncryptionOffRecord::Remove(const std::wstring& uniqueDeviceId)
{
    IniFile file(m_path);
    return !m_path.empty() && file.DeleteKey(kSection, WideToUtf8(uniqueDeviceId));
}
