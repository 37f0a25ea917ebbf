// For tests: while it lives, the drive list sees only the drives the test names (folders of
// its own), never those of the machine it runs on. It points the mount table and the sysfs
// folder the drive list reads (platform/drives/logical_drives.h) at its own, and restores
// both when it goes. Header only: the tests of every folder share it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives/logical_drives.h"
#include "platform/testing/scoped_temp_folder.h"

class ScopedDriveTable {
public:
    // No drive at all, and an empty sysfs (no disk says whether it spins).
    ScopedDriveTable()
    {
        for (const char* name : {kMountTableVariable, kSysfsRootVariable}) {
            const char* value = std::getenv(name);
            m_saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        ::setenv(kMountTableVariable, m_folder.Write("mounts", "").c_str(), 1);
        std::filesystem::create_directory(m_folder.File("sys"));
        ::setenv(kSysfsRootVariable, m_folder.File("sys").c_str(), 1);
    }
    ~ScopedDriveTable()
    {
        for (const auto& [name, value] : m_saved) {
            if (value) ::setenv(name, value->c_str(), 1);
            else ::unsetenv(name);
        }
    }
    ScopedDriveTable(const ScopedDriveTable&) = delete;
    ScopedDriveTable& operator=(const ScopedDriveTable&) = delete;

    // Lists the folder as a local drive mounted there, after those listed before. Drives on
    // one file system count once, as bind mounts of one do: a test's folders are one drive.
    void AddDrive(const std::string& root)
    {
        m_table += "/dev/tessaly-test " + Escaped(root) + " ext4 rw,relatime 0 0\n";
        m_folder.Write("mounts", m_table);
    }

private:
    // The kernel's octal escapes for the characters that separate a table's fields.
    static std::string Escaped(const std::string& path)
    {
        std::string out;
        for (const char c : path) {
            if (c == ' ') out += "\\040";
            else if (c == '\t') out += "\\011";
            else if (c == '\n') out += "\\012";
            else if (c == '\\') out += "\\134";
            else out += c;
        }
        return out;
    }

    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    ScopedTempFolder m_folder{"tessaly-drives-"};
    std::string m_table;
    std::vector<Saved> m_saved;
};
