// What the installer and guide tests share: the dialogs' installation, the loopback HTTPS
// server with the test's own signing key publishing installers, a temporary folder of the
// test's own for the private download folders, and a launcher that notes what it is asked
// to run and start instead of running anything.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/install/installer_download.h"
#include "dialogs/small/tests/dialog_fixture.h"
#include "foundation/net/net_config.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/tests/loopback_server.h"
#include "foundation/tests/net_test_environment.h"
#include "foundation/tests/test_signing.h"

namespace install_test {

inline const std::string kProgram = "#!/bin/sh\necho installing\n";

// What the fake launcher saw. Running an installer "installs" the products: afterwards
// each kind's product is found, unless the installer could not be started.
class LauncherJournal {
public:
    void Note(std::string event)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_events.push_back(std::move(event));
    }
    std::vector<std::string> Events() const
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }
    // Sorted: jobs that run at once note in any order.
    std::vector<std::string> SortedEvents() const
    {
        std::vector<std::string> events = Events();
        std::sort(events.begin(), events.end());
        return events;
    }

    bool startable = true;
    bool installed = false;
    // Bytes and modes of each installer when it ran, by file name.
    std::map<std::string, std::string> ranBytes;
    std::map<std::string, unsigned> fileModes, folderModes;
    mutable std::mutex m_lock;

private:
    std::vector<std::string> m_events;
};

inline unsigned ModeOf(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

inline InstallLauncher FakeLauncher(std::shared_ptr<LauncherJournal> journal)
{
    InstallLauncher launcher;
    launcher.runAndWait = [journal](const std::wstring& program, const std::vector<std::wstring>& arguments) {
        const std::string path = WideToUtf8(program);
        const std::string name = std::filesystem::path(path).filename().string();
        std::string line = "run " + name;
        for (const std::wstring& argument : arguments) line += " " + WideToUtf8(argument);
        {
            const std::lock_guard<std::mutex> lock(journal->m_lock);
            journal->ranBytes[name] = ScopedTempFolder::Read(path);
            journal->fileModes[name] = ModeOf(path);
            journal->folderModes[name] = ModeOf(std::filesystem::path(path).parent_path().string());
            if (journal->startable) journal->installed = true;
        }
        journal->Note(line);
        return journal->startable;
    };
    launcher.open = [journal](const std::wstring& program) { journal->Note("open " + WideToUtf8(program)); };
    launcher.productPath = [journal](int kind) {
        const std::lock_guard<std::mutex> lock(journal->m_lock);
        return journal->installed ? L"/opt/kelvarn/product" + std::to_wstring(kind) : std::wstring();
    };
    return launcher;
}

class InstallTest : public dialogs_test::DialogTest {
public:
    void SetUp() override
    {
        DialogTest::SetUp();
        signing_.emplace(key_);
        savedBranding_ = theOemBranding;
        theOemBranding.hdPellavixUrl = Utf8ToWide(server_.Url("/KelvarnSetup.exe"));
        theOemBranding.vossendarUrl = Utf8ToWide(server_.Url("/KelvarnAndroidSetup.exe"));
        if (const char* tmp = std::getenv("TMPDIR")) savedTmp_ = tmp;
        ::setenv("TMPDIR", downloads_.Path().c_str(), 1);
    }
    void TearDown() override
    {
        if (savedTmp_) ::setenv("TMPDIR", savedTmp_->c_str(), 1);
        else ::unsetenv("TMPDIR");
        theOemBranding = savedBranding_;
        signing_.reset();
        DialogTest::TearDown();
    }

    // The file at the path and its signature, made for signedBytes.
    void Publish(const std::string& path, const std::string& bytes, const std::string& signedBytes)
    {
        server_.Script(path, ScriptedReply::Text(bytes));
        server_.Script(path + ".sig", ScriptedReply::Text(key_.SignatureFile(signedBytes)));
    }
    // A signed file that arrives slowly.
    void PublishSlowly(const std::string& path)
    {
        const std::string bytes(4 << 20, 'x');
        ScriptedReply slow = ScriptedReply::Text(bytes);
        slow.trickleBytes = 16384;
        slow.trickleInterval = std::chrono::milliseconds(20);
        server_.Script(path, slow);
        server_.Script(path + ".sig", ScriptedReply::Text(key_.SignatureFile(bytes)));
    }
    // Entries left in the temporary folder of the private download folders.
    std::size_t LeftInTemp() const
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(downloads_.Path()),
                                                      std::filesystem::directory_iterator()));
    }

    NetTestEnvironment net_;
    LoopbackServer server_{LoopbackServer::Kind::Https};
    TestSigningKey key_;
    ScopedTempFolder downloads_{"install-tmp-"};
    std::shared_ptr<LauncherJournal> journal_ = std::make_shared<LauncherJournal>();

private:
    std::optional<ScopedDownloadSigningKey> signing_;
    COemBranding savedBranding_;
    std::optional<std::string> savedTmp_;
};

}  // namespace install_test
