/*
 * Persists devices whose backup encryption may be off in an INI file with three sections keyed by
 * device id: the off time, a cleaned quoted name, and a new-password flag. ReadContents rebuilds
 * the map from valid ids in the first section, attaching names and flags only to those. Add,
 * MarkNewPasswordSent and Remove edit the file through IniFile, each only for an absolute file
 * path. Names pass through CleanEncryptionOffName both when written and when read.
 */
#include "backup/runner/encryption_record.h"

#include <cerrno>
#include <charconv>

#include "backup/runner/device_id.h"
#include "foundation/diagnostics/log.h"
#include "platform/ini/atomic_file.h"
#include "platform/ini/ini_document.h"
#include "platform/ini/ini_file.h"
#include "platform/text/utf.h"

namespace {

constexpr char kSection[] = "EncryptionOff";
constexpr char kNameSection[] = "EncryptionOffNames";
constexpr char kNewPasswordSection[] = "EncryptionOffNewPassword";

EncryptionOffSince ParseSince(const std::string& value)
{
    long long seconds = 0;
    const char* end = value.data() + value.size();
    const auto [last, error] = std::from_chars(value.data(), end, seconds);
    // "1700000000" parses; "", "12x", "0" and "-5" give nullopt, leaving the device listed with no
    // known time.
    if (error != std::errc() || last != end || seconds <= 0) return std::nullopt;
    return static_cast<std::time_t>(seconds);
}

bool BreaksText(wchar_t c)
{
    // Covers C0 controls, DEL and C1 controls, and the Unicode line and paragraph separators.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::wstring CleanEncryptionOffName(std::wstring_view name)
{
    std::wstring clean;
    for (wchar_t c : name) {
        if (BreaksText(c)) c = L' ';
        // Leading and repeated spaces are dropped: L"  My\tPhone\n" becomes L"My Phone" after the
        // trailing space is trimmed.
        if (c == L' ' && (clean.empty() || clean.back() == L' ')) continue;
        // The cap counts kept characters, and trimming afterwards can leave the result shorter
        // than the cap.
        if (clean.size() == kMaxEncryptionOffNameLength) break;
        clean.push_back(c);
    }
    while (!clean.empty() && clean.back() == L' ') clean.pop_back();
    return clean;
}

EncryptionOffRecord::EncryptionOffRecord(std::wstring path) : m_path(WideToUtf8(path)) {}

bool EncryptionOffRecord::Usable() const
{
    // A relative path would name a file of whatever folder the program runs in.
    return m_path.starts_with('/') && !m_path.ends_with('/');
}

EncryptionRecordContents EncryptionOffRecord::ReadContents() const
{
    EncryptionRecordContents contents;
    std::map<std::wstring, EncryptionOffDevice>& devices = contents.devices;
    if (!Usable()) return contents;
    const FileReadResult file = ReadWholeFile(m_path, kMaxSettingsFileBytes);
    // A missing file is simply an empty record; only a failed read marks it unreadable.
    if (file.status == FileReadStatus::Missing) return contents;
    if (file.status == FileReadStatus::Failed) {
        WriteLogLine(L"The record of devices whose backup encryption is off could not be read");
        contents.unreadable = true;
        return contents;
    }
    const IniDocument record = IniDocument::Parse(file.bytes);
    for (const auto& [key, value] : record.Section(kSection)) {
        const std::wstring id = Utf8ToWide(key);
        // Invalid keys are skipped here, so names and flags under them are ignored by the later
        // lookups.
        if (!IsValidUniqueDeviceId(id)) continue;
        devices[id].since = ParseSince(value);
    }
    for (const auto& [key, value] : record.Section(kNameSection)) {
        const auto device = devices.find(Utf8ToWide(key));
        if (device != devices.end()) device->second.name = CleanEncryptionOffName(Utf8ToWide(value));
    }
    for (const auto& [key, value] : record.Section(kNewPasswordSection)) {
        const auto device = devices.find(Utf8ToWide(key));
        // Any value other than "1" reads as not sent.
        if (device != devices.end()) device->second.newPasswordSent = value == "1";
    }
    return contents;
}

EncryptionRecordChange EncryptionOffRecord::Add(const std::wstring& uniqueDeviceId, std::time_t since,
                                                const std::wstring& name)
{
    if (!Usable()) return {.unusablePath = true, .error = EINVAL};
    const std::string id = WideToUtf8(uniqueDeviceId);
    if (!IsWritableIniKey(id)) return {.error = EINVAL};
    // A record that cannot be read is never replaced by one of this device alone.
    if (ReadWholeFile(m_path, kMaxSettingsFileBytes).status == FileReadStatus::Failed) return {.unreadable = true};
    // Cleaned, the name holds no line break; quoted, so that quotes at its ends read back as
    // they are.
    const std::wstring clean = CleanEncryptionOffName(name);
    // errno is cleared so the error returned comes from this edit; EIO stands in when the edit
    // sets none.
    errno = 0;
    const bool written = IniFile(m_path).Edit([&](IniDocument& record) {
        record.Set(kSection, id, std::to_string(since));
        if (!clean.empty()) record.Set(kNameSection, id, "\"" + WideToUtf8(clean) + "\"");
        // A new off period drops the earlier new-password flag, while an empty name leaves any
        // earlier name in place.
        record.Remove(kNewPasswordSection, id);
        return true;
    });
    if (!written) return {.error = errno != 0 ? errno : EIO};
    return {.written = true};
}

bool EncryptionOffRecord::MarkNewPasswordSent(const std::wstring& uniqueDeviceId)
{
    return Usable() && IniFile(m_path).WriteString(kNewPasswordSection, WideToUtf8(uniqueDeviceId), "1");
}

bool EncryptionOffRecord::Remove(const std::wstring& uniqueDeviceId)
{
    const std::string id = WideToUtf8(uniqueDeviceId);
    return Usable() && IniFile(m_path).Edit([&](IniDocument& record) {
        bool removed = false;
        for (const char* section : {kSection, kNameSection, kNewPasswordSection})
            removed = record.Remove(section, id) || removed;
        return removed;
    });
}
