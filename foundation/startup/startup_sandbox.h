// For tests: a private program folder and user environment (config, runtime and cache
// folders, locale, device daemon) in which the foundation's start-up runs, restored
// afterwards. Its drive list holds one drive, a folder of its own: no work folder at a drive
// root of the machine is listed, read, made or deleted.
#pragma once

#include "foundation/language/compound_file_writer.h"
#include "foundation/startup/foundation_startup.h"
#include "foundation/language/language_section.h"
#include "platform/testing/scoped_drive_table.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

class StartupSandbox {
public:
    StartupSandbox()
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "LC_ALL", "LC_MESSAGES",
                                 "LANG", "USBMUXD_SOCKET_ADDRESS"}) {
            const char* value = std::getenv(name);
            m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
            ::unsetenv(name);
        }
        ::setenv("HOME", m_dir.File("home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", RuntimeDir().c_str(), 1);
        // A device daemon nobody listens for, never the machine's (a test starts its own).
        ::setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + RuntimeDir() + "/usbmuxd").c_str(), 1);
        m_dir.Write("program/.keep", "");
        m_dir.Write("config/.keep", "");
        m_dir.Write("runtime/.keep", "");
        m_dir.Write("home/.keep", "");
        m_dir.Write("drive/.keep", "");
        m_drives.AddDrive(Drive());
    }
    ~StartupSandbox()
    {
        for (const auto& [name, value] : m_saved) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    StartupSandbox(const StartupSandbox&) = delete;
    StartupSandbox& operator=(const StartupSandbox&) = delete;

    std::string ProgramDir() const { return m_dir.File("program"); }
    std::string ConfigHome() const { return m_dir.File("config"); }
    std::string RuntimeDir() const { return m_dir.File("runtime"); }
    std::string Home() const { return m_dir.File("home"); }
    std::string UserDir() const { return ConfigHome() + "/Kelvarn-Tessaly"; }
    // The root of the one drive listed.
    std::string Drive() const { return m_dir.File("drive"); }

    // Writes a file of the program folder or of the per-user data folder.
    std::string WriteProgramFile(const std::string& name, const std::string& text) const
    {
        return m_dir.Write("program/" + name, text);
    }
    std::string WriteUserFile(const std::string& name, const std::string& text) const
    {
        return m_dir.Write("config/Kelvarn-Tessaly/" + name, text);
    }

    // A language file of the program folder with the entries in its sections "UI" and
    // "Message".
    bool WriteLanguageFile(const std::string& name, const std::vector<LanguageEntry>& uiEntries,
                           const std::vector<LanguageEntry>& messageEntries = {}) const
    {
        m_dir.Write("program/language/.keep", "");
        std::vector<CompoundStream> sections = {{"UI", EncodeLanguageSection(uiEntries)}};
        if (!messageEntries.empty()) sections.push_back({"Message", EncodeLanguageSection(messageEntries)});
        return WriteCompoundFile(ProgramDir() + "/language/" + name, sections);
    }

    void Run(FoundationHooks hooks = {}, ReportIdentity* identity = nullptr) const
    {
        RunFoundationStartup({Utf8ToWide(ProgramDir()), std::move(hooks), identity});
    }

private:
    ScopedTempFolder m_dir;
    ScopedDriveTable m_drives;
    std::map<std::string, std::optional<std::string>> m_saved;
};
