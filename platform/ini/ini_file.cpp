/*
 * Implements the IniSource reads and the IniFile and LayeredIniFile writes on top of IniDocument.
 * Every read loads and parses the whole file anew; every write goes through Edit, which locks the
 * path, re-reads the file, applies a change to the parsed document and replaces the file with its
 * serialized text. LayeredIniFile reads the overlay, then the base, and sends writes to the
 * overlay only.
 */
#include "platform/ini/ini_file.h"

#include "platform/ini/atomic_file.h"
#include "platform/ini/ini_text.h"

namespace {

// Only a Failed read yields nothing; the tests show that a file that does not exist yet still
// gives a document, so the first write creates it, while a file larger than kMaxSettingsFileBytes
// counts as failed.
std::optional<IniDocument> LoadDocument(const std::string& path)
{
    FileReadResult file = ReadWholeFile(path, kMaxSettingsFileBytes);
    if (file.status == FileReadStatus::Failed) return std::nullopt;
    return IniDocument::Parse(file.bytes);
}

} // namespace

std::string IniSource::GetString(std::string_view section, std::string_view key, std::string_view def) const
{
    std::optional<std::string> value = Find(section, key);
    return value ? std::move(*value) : std::string(def);
}

int IniSource::GetInt(std::string_view section, std::string_view key, int def) const
{
    const std::optional<std::string> value = Find(section, key);
    // An empty value falls back to def like a missing key; any other text goes through
    // ParseProfileInt, so "abc" gives 0 rather than def.
    return (value && !value->empty()) ? ParseProfileInt(*value) : def;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const
{
    // Nothing is cached: each call opens and parses the file, so it sees the latest replacement.
    const auto doc = LoadDocument(m_path);
    return doc ? doc->Find(section, key) : std::nullopt;
}

std::vector<IniEntry> IniFile::ReadSection(std::string_view section) const
{
    const auto doc = LoadDocument(m_path);
    return doc ? doc->Section(section) : std::vector<IniEntry>{};
}

bool IniFile::Edit(const std::function<bool(IniDocument& document)>& edit)
{
    if (m_path.empty()) return false;
    // Taking the lock before reading is what lets concurrent writers merge: each reads the file
    // the previous writer left, not a copy read earlier.
    FileUpdateLock lock(m_path);
    if (!lock.Locked()) return false;
    // A file that exists but cannot be read is left alone rather than replaced by one value.
    std::optional<IniDocument> doc = LoadDocument(m_path);
    if (!doc) return false;
    // When edit reports no change the file is not rewritten and the call still succeeds; this is
    // how DeleteKey of an absent key returns true.
    if (!edit(*doc)) return true;
    return ReplaceFileAtomically(m_path, doc->Serialize());
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // Checked before locking, so a rejected name or value never touches the file.
    if (!IsWritableIniSection(section) || !IsWritableIniKey(key) || !IsWritableIniValue(value)) return false;
    return Edit([&](IniDocument& doc) {
        doc.Set(section, key, value);
        return true;
    });
}

bool IniFile::WriteInt(std::string_view section, std::string_view key, int value)
{
    // std::to_string prints like "%d", so -12 is stored as "-12".
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    return Edit([&](IniDocument& doc) { return doc.Remove(section, key); });
}

std::optional<std::string> LayeredIniFile::Find(std::string_view section, std::string_view key) const
{
    // An overlay value wins even when empty, since Find gives an engaged optional for an existing
    // empty value; only a missing key falls through to the base.
    if (auto value = m_overlay.Find(section, key)) return value;
    return m_base.Find(section, key);
}

bool LayeredIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // The base is never written, so it can sit in a folder the user cannot change.
    return m_overlay.WriteString(section, key, value);
}

bool LayeredIniFile::WriteInt(std::string_view section, std::string_view key, int value)
{
    return m_overlay.WriteInt(section, key, value);
}
