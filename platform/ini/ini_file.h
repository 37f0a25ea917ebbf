// INI files read and written one value at a time, with the semantics of the Windows profile
// functions: case-insensitive section and key names, the caller's default at each read,
// integers read like GetPrivateProfileInt and written as "%d".
//
// Files are UTF-8 (a UTF-8 byte-order mark and UTF-16LE with its mark are read too; every
// write stores UTF-8). Nothing is cached: each read opens the file. Each write locks the
// file against other threads and processes, re-reads it, changes the one value (or the values
// of one Edit) and replaces the file atomically, so a crash never leaves it half written and concurrent writers never
// lose each other's values. Names and values are UTF-8; a path is a UTF-8 file path, and an
// empty path names no file (reads give defaults, writes fail).
#pragma once

#include "platform/ini/ini_document.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Read side shared by a single file and a layered pair.
class IniSource {
public:
    virtual ~IniSource() = default;

    // The value when the key exists (possibly empty), else nothing.
    virtual std::optional<std::string> Find(std::string_view section, std::string_view key) const = 0;

    // The value, or def when the key is missing.
    std::string GetString(std::string_view section, std::string_view key, std::string_view def) const;
    // GetPrivateProfileInt: def when the key is missing or its value is empty.
    int GetInt(std::string_view section, std::string_view key, int def) const;
};

class IniFile : public IniSource {
public:
    explicit IniFile(std::string path) : m_path(std::move(path)) {}

    const std::string& Path() const { return m_path; }

    std::optional<std::string> Find(std::string_view section, std::string_view key) const override;
    // All "key=value" entries of the section in file order; empty when it is missing.
    std::vector<IniEntry> ReadSection(std::string_view section) const;

    // False when the file cannot be read or written (errno then says why it could not be
    // locked or written), or when a name or value would change the file's structure (line
    // breaks, "=" in a key, "]" in a section name).
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInt(std::string_view section, std::string_view key, int value);
    // True when the key is gone afterwards (also when it was never there).
    bool DeleteKey(std::string_view section, std::string_view key);
    // Several values changed as one: edit changes the file's document and returns whether it
    // changed anything, and the file is replaced once, so that neither a reader nor a crash
    // ever sees some of the changes without the others. The names and values it writes must
    // pass the IsWritableIni checks. False as WriteString is.
    bool Edit(const std::function<bool(IniDocument& document)>& edit);

private:
    std::string m_path;
};

// A base file under a per-user overlay with the same sections and keys: reads take the
// overlay's value first, then the base's; writes go to the overlay only. Used where the
// program would write files of its own install folder, which an ordinary user cannot.
class LayeredIniFile : public IniSource {
public:
    LayeredIniFile(IniFile overlay, IniFile base) : m_overlay(std::move(overlay)), m_base(std::move(base)) {}

    std::optional<std::string> Find(std::string_view section, std::string_view key) const override;
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInt(std::string_view section, std::string_view key, int value);

private:
    IniFile m_overlay;
    IniFile m_base;
};
