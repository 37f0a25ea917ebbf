/*
 * Runs CUpdate end to end against a loopback HTTPS server that serves as the download and report
 * services, with program folder, per-user folder and registry held in a startup sandbox. Each test
 * builds a fresh CUpdate through NewUpdate. Its environment records decoded message-box keys and
 * started paths under m_lock, answers boxes with m_answer and takes its date from m_today. Checks
 * run on the manager's worker, so tests wait with WaitForCheck. Only then do they read request
 * counts, messages posted to the fake dispatcher, files and registry values.
 */
#include "update/update.h"

#include "foundation/net/report_client.h"
#include "foundation/settings/ad_id.h"
#include "foundation/settings/app_settings.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/settings/window_messages.h"
#include "foundation/startup/startup_sandbox.h"
#include "foundation/tests/loopback_server.h"
#include "foundation/tests/net_test_environment.h"
#include "foundation/tests/test_signing.h"
#include "foundation/text/base64.h"
#include "foundation/ui/message_dlg.h"
#include "platform/registry/registry.h"
#include "platform/winmsg_fake/fake_message_dispatcher.h"
#include "update/endpoint_hooks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Paths the loopback server answers; each file's signature is served at the same path with ".sig"
// appended.
constexpr char kNewVersionPath[] = "/ios/update/newversion.htm";
constexpr char kPatchPagePath[] = "/ios/update/patchversion.htm";
constexpr char kPatchPath[] = "/ios/update/patch.dll.cab";
constexpr char kRemoteConfigPath[] = "/ios/cd.cab";

// lstat does not follow a symbolic link, so a link counts as existing even when its target is
// gone.
bool Exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::optional<std::string> Registry(const char* name)
{
    return RegistryGetString(RegistryRoot::CurrentUser, kProductRegistryKey, name);
}

void SetRegistry(const char* name, const std::string& value)
{
    RegistrySetString(RegistryRoot::CurrentUser, kProductRegistryKey, name, value);
}

// A private installation (program folder with "server.ini" and an English language file,
// per-user folder, registry) whose download and report services are one loopback HTTPS
// server, windows behind the fake message seam, and an environment whose message boxes,
// program starts and date the test controls.
class update_manager : public ::testing::Test {
protected:
    update_manager()
    {
        // Every download and report service points at the loopback server, and downloads verify
        // against this test key.
        m_sandbox.WriteProgramFile("server.ini", "[Server]\nDownloadService=" + m_server.BaseUrl() +
                                                     "\nReportServiceHost=" + m_server.HostPort() +
                                                     "\nDownloadSigningKey=" + m_key.PublicKeyBase64() + "\n");
        // The English file maps "Information" to "Information_EN", the entry the announcement
        // reads from a version page.
        EXPECT_TRUE(m_sandbox.WriteLanguageFile("en.dat", {{L"Information", L"Information_EN"}}));
        FoundationHooks hooks;
        AddEndpointHooks(hooks);
        m_sandbox.Run(hooks, &ReportClient().identity);
        m_owner = m_windows.CreateWindow();
        // The report pages answer "1", so the install report can be counted by its requests.
        for (const char* page : {"/action.ashx", "/event.ashx"}) m_server.Script(page, ScriptedReply::Text("1"));
        // Unless a test says otherwise: no patch, an older version, default remote settings.
        m_server.Script(kPatchPagePath, ScriptedReply::Text("no patch"));
        m_server.Script(kNewVersionPath, ScriptedReply::Text("version=<#1.0.0.0#>"));
        m_server.Script(kRemoteConfigPath, ScriptedReply::Text("[Config]\n"));
    }

    std::unique_ptr<CUpdate> NewUpdate(const wchar_t* programVersion = L"1.8.8.3")
    {
        UpdateEnvironment environment;
        environment.today = [this] { return m_today; };
        // Records each box's decoded key and answers with m_answer; m_beforeAnswer runs while the
        // question is open, under m_lock.
        environment.messageBox = [this](const std::string& key, HWND, int) {
            std::lock_guard guard(m_lock);
            m_boxes.push_back(Base64Decode(key));
            if (m_beforeAnswer) m_beforeAnswer();
            return m_answer;
        };
        environment.notifyFromWorker = [this](const std::string& key, HWND, int) {
            std::lock_guard guard(m_lock);
            m_boxes.push_back(Base64Decode(key));
        };
        // Nothing is started: the path is recorded and the start reported as successful.
        environment.startProgram = [this](const std::wstring& path) {
            std::lock_guard guard(m_lock);
            m_started.push_back(path);
            return true;
        };
        environment.programVersion = programVersion;
        return std::make_unique<CUpdate>(std::move(environment));
    }

    static void WaitForCheck(CUpdate& update)
    {
        // Up to 2000 rounds of 10 ms, about 20 seconds; IsCheckRunning also joins the finished
        // worker.
        for (int i = 0; i < 2000 && update.IsCheckRunning(); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_FALSE(update.IsCheckRunning());
    }

    // Runs the automatic check to its end.
    void DailyCheck(CUpdate& update)
    {
        update.StartDailyCheck(m_owner);
        WaitForCheck(update);
    }

    std::vector<std::string> Boxes()
    {
        std::lock_guard guard(m_lock);
        // Each call hands over what was recorded since the last one and empties the record.
        return std::exchange(m_boxes, {});
    }
    std::vector<std::wstring> Started()
    {
        std::lock_guard guard(m_lock);
        return std::exchange(m_started, {});
    }
    bool UpdateFoundPosted()
    {
        bool found = false;
        // TakePosted drains the fake dispatcher, so each call sees only messages posted since the
        // previous one.
        for (const RecordedMessage& message : m_windows.TakePosted()) found |= message.msg == WM_UPDATE_FOUND;
        return found;
    }

    std::string UserPath(const std::string& name) const { return m_sandbox.UserDir() + "/" + name; }
    // A downloaded file in the per-user folder with its signature file.
    void PlaceSigned(const std::string& name, const std::string& bytes, const TestSigningKey& key)
    {
        // The signature file is made from the same bytes, so only a later change to the file makes
        // it fail.
        m_sandbox.WriteUserFile(name, bytes);
        m_sandbox.WriteUserFile(name + ".sig", key.SignatureFile(bytes));
    }
    void PublishSigned(const std::string& path, const std::string& bytes, const TestSigningKey& key)
    {
        m_server.Script(path, ScriptedReply::Text(bytes));
        m_server.Script(path + ".sig", ScriptedReply::Text(key.SignatureFile(bytes)));
    }

    NetTestEnvironment m_net;
    StartupSandbox m_sandbox;
    LoopbackServer m_server{LoopbackServer::Kind::Https};
    TestSigningKey m_key;
    FakeMessageDispatcher m_windows;
    ScopedMessageDispatcher m_seam{m_windows};
    HWND m_owner = nullptr;
    // The date every test starts from, 5 February 2024, as yyyymmdd.
    int m_today = 20240205;
    // Message boxes answer no unless a test sets otherwise.
    int m_answer = kAnswerNo;
    std::function<void()> m_beforeAnswer;
    std::mutex m_lock;
    std::vector<std::string> m_boxes;
    std::vector<std::wstring> m_started;
};

TEST_F(update_manager, FirstStartChecksAndSendsTheInstallReportOnceADay)
{
    // Set before the first daily check, this mark makes the check send exactly one install report.
    SetRegistry("SendInstallMessage", "1");
    auto update = NewUpdate();
    DailyCheck(*update);

    EXPECT_EQ(m_server.RequestCount("/action.ashx"), 1u) << "the install report";
    EXPECT_FALSE(update->HasInstallMessage());
    EXPECT_EQ(RegistryGetDword(RegistryRoot::CurrentUser, kProductRegistryKey, "UpdateDay"), 20240205u);
    EXPECT_EQ(m_server.RequestCount(kNewVersionPath), 1u);
    EXPECT_EQ(m_server.RequestCount(kRemoteConfigPath), 1u);

    // A later start on the same day checks nothing.
    auto later = NewUpdate();
    // On the same date StartDailyCheck returns before any worker starts, so nothing is running
    // right after the call.
    later->StartDailyCheck(m_owner);
    EXPECT_FALSE(later->IsCheckRunning());
    WaitForCheck(*later);
    EXPECT_EQ(m_server.RequestCount(kNewVersionPath), 1u);
}

TEST_F(update_manager, TheDailyCheckGoesByTheWholeDate)
{
    struct Case {
        std::optional<std::uint32_t> stored;
        int today;
        bool checks;
    };
    // Each case rewrites UpdateDay, and after the check it always holds today. 20240105 shares the
    // day number but not the month, 5 is a bare day of the month, and 20240206 is later than
    // today; each still checks.
    const Case cases[] = {
        {std::nullopt, 20240205, true},
        {20240205, 20240205, false},
        {20240105, 20240205, true},  // the same day of another month
        {5, 20240205, true},         // a day of the month as stored before
        {20240206, 20240205, true},  // the clock went back
    };
    for (const Case& c : cases) {
        RegistryDeleteValue(RegistryRoot::CurrentUser, kProductRegistryKey, "UpdateDay");
        if (c.stored) RegistrySetDword(RegistryRoot::CurrentUser, kProductRegistryKey, "UpdateDay", *c.stored);
        m_today = c.today;
        const std::size_t before = m_server.RequestCount(kNewVersionPath);
        auto update = NewUpdate();
        DailyCheck(*update);
        EXPECT_EQ(m_server.RequestCount(kNewVersionPath) - before, c.checks ? 1u : 0u) << c.stored.value_or(0);
        EXPECT_EQ(RegistryGetDword(RegistryRoot::CurrentUser, kProductRegistryKey, "UpdateDay"),
                  static_cast<std::uint32_t>(c.today));
    }
}

TEST_F(update_manager, ThePatchIsLoadedOnlyWhenSignedAndALinuxLibrary)
{
    // The test library's constructor creates the file named by TESSALY_TEST_PATCH_MARKER, so the
    // marker shows whether it was loaded.
    const std::string library = ScopedTempFolder::Read(TEST_PATCH_PATH);
    ASSERT_FALSE(library.empty());
    const TestSigningKey stranger;
    struct Case {
        const char* name;
        const char* page;
        const char* stored;        // "patch" before the check; null: none
        std::string served;        // the library served
        std::string signature;     // its signature file; empty: none
        std::size_t requests;      // of the library itself
        bool loads;
        const char* storedAfter;   // "patch" after the check
    };
    const std::string signature = m_key.SignatureFile(library);
    // Trace for "tampered": the served bytes are the library plus "x" while the signature covers
    // the library alone. The library is requested once, but nothing is kept or loaded and "patch"
    // stays 1.0.0.2. "windows library" is signed correctly but begins with "MZ", so only the ELF
    // check refuses it.
    const Case cases[] = {
        {"signed", "version=1.0.0.3\n", "1.0.0.2", library, signature, 1, true, "1.0.0.3"},
        {"first patch", "version=1.0.0.1", nullptr, library, signature, 1, true, "1.0.0.1"},
        {"same version", "version=1.0.0.3", "1.0.0.3", library, signature, 0, false, "1.0.0.3"},
        {"leading blank", " version=1.0.0.3", "1.0.0.2", library, signature, 0, false, "1.0.0.2"},
        {"unsigned", "version=1.0.0.3", "1.0.0.2", library, "", 0, false, "1.0.0.2"},
        {"tampered", "version=1.0.0.3", "1.0.0.2", library + "x", signature, 1, false, "1.0.0.2"},
        {"wrong key", "version=1.0.0.3", "1.0.0.2", library, stranger.SignatureFile(library), 1, false, "1.0.0.2"},
        {"windows library", "version=1.0.0.3", "1.0.0.2", "MZ" + library, m_key.SignatureFile("MZ" + library), 1,
         false, "1.0.0.2"},
    };
    int round = 0;
    for (const Case& c : cases) {
        // A fresh marker per round, so each round's marker reflects only that round's load.
        const std::string marker = UserPath("loaded-" + std::to_string(++round));
        ::setenv("TESSALY_TEST_PATCH_MARKER", marker.c_str(), 1);
        // UpdateDay is cleared so every round's daily check runs on the same date.
        RegistryDeleteValue(RegistryRoot::CurrentUser, kProductRegistryKey, "UpdateDay");
        RegistryDeleteValue(RegistryRoot::CurrentUser, kProductRegistryKey, "patch");
        if (c.stored) SetRegistry("patch", c.stored);
        ::unlink(UserPath("patch.so").c_str());
        ::unlink(UserPath("patch.so.sig").c_str());
        m_server.Script(kPatchPagePath, ScriptedReply::Text(c.page));
        m_server.Script(kPatchPath, ScriptedReply::Text(c.served));
        // Without a signature the ".sig" path answers 404, and the table then expects no request
        // for the library.
        m_server.Script(std::string(kPatchPath) + ".sig",
                        c.signature.empty() ? ScriptedReply::Text("", 404) : ScriptedReply::Text(c.signature));
        const std::size_t before = m_server.RequestCount(kPatchPath);

        auto update = NewUpdate();
        DailyCheck(*update);

        EXPECT_EQ(m_server.RequestCount(kPatchPath) - before, c.requests) << c.name;
        EXPECT_EQ(Exists(marker), c.loads) << c.name;
        // The library file is expected to remain only in the rounds where it was loaded.
        EXPECT_EQ(Exists(UserPath("patch.so")), c.loads) << c.name << ": kept only when loaded";
        EXPECT_EQ(Registry("patch").value_or(""), c.storedAfter) << c.name;
    }
    ::unsetenv("TESSALY_TEST_PATCH_MARKER");
}

TEST_F(update_manager, TheNewVersionPageAnnouncesOnlyANewerVersion)
{
    const std::string page = "<h1>Tessaly</h1>\nversion=<#1.9.0.0#>\nInformation_DE=<#Neu#>\n"
                             "Information_EN=<#New:<n>faster scans#>\n";
    m_server.Script(kNewVersionPath, ScriptedReply::Text(page));
    auto update = NewUpdate(L"1.8.8.3");
    DailyCheck(*update);
    EXPECT_TRUE(UpdateFoundPosted());
    EXPECT_EQ(update->GetNewVersion(), L"1.9.0.0");
    // The page's "<n>" is kept as written, and the German entry is passed over because the English
    // file selects Information_EN.
    EXPECT_EQ(update->GetInformation(), L"New:<n>faster scans");
    EXPECT_TRUE(Boxes().empty()) << "the automatic check shows nothing";

    // The same page when the program is 1.9.0.0: nothing posted.
    RegistryDeleteValue(RegistryRoot::CurrentUser, kProductRegistryKey, "UpdateDay");
    auto current = NewUpdate(L"1.9.0.0");
    DailyCheck(*current);
    EXPECT_FALSE(UpdateFoundPosted());
    EXPECT_EQ(current->GetNewVersion(), L"");
}

TEST_F(update_manager, TheManualCheckAlwaysAnswers)
{
    struct Case {
        const char* name;
        ScriptedReply page;
        const wchar_t* program;
        const char* box;  // null: WM_UPDATE_FOUND
    };
    // Traces: in "version =<#" the blank after the key is the skipped character, and the "=<" that
    // follows is not "<#". In the other NoVersion page the first "version" sits inside
    // "newversion" and is followed by "</h1>", so no value is found even though a proper entry
    // comes later.
    const Case cases[] = {
        {"newer", ScriptedReply::Text("version=<#1.9.0.0#>"), L"1.8.8.3", nullptr},
        {"same", ScriptedReply::Text("version=<#1.9.0.0#>"), L"1.9.0.0", "NotUpdate"},
        {"older", ScriptedReply::Text("version\t=<#1.9.0.0#>"), L"2.0.0.0", "NotUpdate"},  // tabs removed
        {"two characters before the tag", ScriptedReply::Text("version =<#1.9.0.0#>"), L"1.8.8.3", "NoVersion"},
        {"key inside another word", ScriptedReply::Text("<h1>newversion</h1>version=<#2.0#>"), L"1.8.8.3",
         "NoVersion"},
        {"no page", ScriptedReply::Text("gone", 404), L"1.8.8.3", "NoVersion"},
    };
    for (const Case& c : cases) {
        m_server.Script(kNewVersionPath, c.page);
        const std::size_t configs = m_server.RequestCount(kRemoteConfigPath);
        auto update = NewUpdate(c.program);
        update->StartManualCheck(m_owner, nullptr);
        WaitForCheck(*update);
        EXPECT_EQ(UpdateFoundPosted(), c.box == nullptr) << c.name;
        EXPECT_EQ(Boxes(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.name;
        // The remote settings are fetched in every case, a missing page included.
        EXPECT_EQ(m_server.RequestCount(kRemoteConfigPath) - configs, 1u) << c.name << ": the remote settings too";
    }
}

TEST_F(update_manager, AManualCheckWhileOneRunsSaysUpdating)
{
    // The 800 ms delay keeps the first worker waiting on the page when the second call arrives.
    ScriptedReply slow = ScriptedReply::Text("version=<#1.0#>");
    slow.delay = 800ms;
    m_server.Script(kNewVersionPath, slow);
    auto update = NewUpdate();
    update->StartManualCheck(m_owner, nullptr);
    update->StartManualCheck(m_owner, nullptr);
    // The second call answers "Updating" at once, on the calling thread, and starts no worker.
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Updating"});
    WaitForCheck(*update);
    EXPECT_EQ(m_server.RequestCount(kNewVersionPath), 1u) << "no second thread";
}

TEST_F(update_manager, TheWaitingInstallerIsStartedOnlyWhenVerified)
{
    const std::string installer = "#!/bin/sh\necho installing\n";
    const TestSigningKey stranger;
    struct Case {
        const char* name;
        std::string bytes;
        const TestSigningKey* signer;  // null: no signature file
        const char* downloadedVersion;
        int answer;
        bool changedWhileAsked;
        bool asked;
        bool started;
        bool kept;
        bool checks;  // no installer counts as waiting: the manual check runs instead
    };
    const Case cases[] = {
        {"verified, yes", installer, &m_key, "1.9.0.0", kAnswerYes, false, true, true, true, false},
        {"verified, no", installer, &m_key, "1.9.0.0", kAnswerNo, false, true, false, true, false},
        {"unsigned", installer, nullptr, "1.9.0.0", kAnswerYes, false, false, false, false, false},
        {"wrong key", installer, &stranger, "1.9.0.0", kAnswerYes, false, false, false, false, false},
        {"windows program", "MZ" + installer, &m_key, "1.9.0.0", kAnswerYes, false, false, false, false, false},
        {"changed while asked", installer, &m_key, "1.9.0.0", kAnswerYes, true, true, false, false, false},
        {"not newer than the program", installer, &m_key, "1.8.8.3", kAnswerYes, false, false, false, false, true},
        {"version unknown", installer, &m_key, "", kAnswerYes, false, false, false, false, true},
    };
    const std::string path = UserPath("TessalySetup.exe");
    for (const Case& c : cases) {
        ::unlink((path + ".sig").c_str());
        if (c.signer != nullptr) PlaceSigned("TessalySetup.exe", c.bytes, *c.signer);
        else m_sandbox.WriteUserFile("TessalySetup.exe", c.bytes);
        theSettings.WriteInt("main", "HasNewInstaller", 1);
        SetRegistry("DownloadedUpdateVersion", c.downloadedVersion);
        m_answer = c.answer;
        // While the question is open the installer's bytes are replaced, so the check before the
        // start finds them no longer matching the signature.
        m_beforeAnswer = c.changedWhileAsked ? std::function<void()>([&] { m_sandbox.WriteUserFile("TessalySetup.exe", "#!/bin/sh\nrm -rf ~\n"); })
                                             : nullptr;

        // The manual check offers a waiting installer instead of checking.
        auto update = NewUpdate();
        update->StartManualCheck(m_owner, nullptr);
        // Read right after the call: a worker runs only when no installer counted as waiting.
        EXPECT_EQ(update->IsCheckRunning(), c.checks) << c.name;
        WaitForCheck(*update);
        const std::vector<std::string> boxes = c.asked ? std::vector<std::string>{"HasUpdate"}
                                               : c.checks ? std::vector<std::string>{"NotUpdate"}
                                                          : std::vector<std::string>{};
        EXPECT_EQ(Boxes(), boxes) << c.name;
        EXPECT_EQ(Started(), c.started ? std::vector<std::wstring>{Utf8ToWide(path)} : std::vector<std::wstring>{})
            << c.name;
        EXPECT_EQ(Exists(path), c.kept) << c.name;
        // The per-user flag follows the file: kept with it, cleared when it is discarded.
        EXPECT_EQ(theSettings.UserFile().GetInt("main", "HasNewInstaller", 0), c.kept ? 1 : 0) << c.name;
        if (!c.kept) {
            EXPECT_FALSE(Exists(path + ".sig")) << c.name;
        }
    }
}

TEST_F(update_manager, AVerifiedInstallerRunsFromAnArgumentVectorAtStart)
{
    const std::string marker = UserPath("installer-ran");
    const std::string installer = "#!/bin/sh\ntouch '" + marker + "'\n";
    PlaceSigned("TessalySetup.exe", installer, m_key);
    theSettings.WriteInt("main", "HasNewInstaller", 1);
    SetRegistry("DownloadedUpdateVersion", "1.9.0.0");
    m_answer = kAnswerYes;
    // Only its startProgram is used below, so the installer script starts for real while the boxes
    // stay scripted.
    UpdateEnvironment real = DefaultUpdateEnvironment();
    auto update = NewUpdate();
    ASSERT_TRUE(update->IsSettingsLoaded());
    ASSERT_TRUE(update->HasDownloadedInstaller());

    // The run function's path, with the program started for real.
    UpdateEnvironment environment;
    environment.today = [] { return 20240205; };
    environment.messageBox = [](const std::string&, HWND, int) { return kAnswerYes; };
    environment.notifyFromWorker = [](const std::string&, HWND, int) {};
    environment.startProgram = real.startProgram;
    environment.programVersion = L"1.8.8.3";
    CUpdate starter(environment);
    // The starter answers yes with no owner window; the script touches the marker once it runs.
    EXPECT_TRUE(starter.OfferDownloadedInstaller(nullptr));
    // Up to 500 rounds of 10 ms for the detached program to create its marker.
    for (int i = 0; i < 500 && !Exists(marker); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(Exists(marker));
}

TEST_F(update_manager, AWaitingInstallerSilencesTheAutomaticAnnouncement)
{
    m_server.Script(kNewVersionPath, ScriptedReply::Text("version=<#1.9.0.0#>"));
    PlaceSigned("TessalySetup.exe", "#!/bin/sh\n", m_key);
    theSettings.WriteInt("main", "HasNewInstaller", 1);
    SetRegistry("DownloadedUpdateVersion", "1.9.0.0");
    auto update = NewUpdate();
    DailyCheck(*update);
    EXPECT_FALSE(UpdateFoundPosted());

    // Once the running version is the downloaded one, the value and the installer go.
    RegistryDeleteValue(RegistryRoot::CurrentUser, kProductRegistryKey, "UpdateDay");
    auto installed = NewUpdate(L"1.9.0.0");
    DailyCheck(*installed);
    EXPECT_FALSE(Registry("DownloadedUpdateVersion"));
    EXPECT_FALSE(installed->HasDownloadedInstaller());
    EXPECT_FALSE(Exists(UserPath("TessalySetup.exe")));
}

TEST_F(update_manager, RemoteSettingsAreReplacedOnlyByAWholeSmallBody)
{
    m_sandbox.WriteUserFile("cd.dat", "[Config]\nToolbox=1\n");
    ScriptedReply cut = ScriptedReply::Text("[Config]\nToolbox=2\n" + std::string(1000, ';'));
    cut.cutAfter = 20;
    // 19 header bytes plus 65536 semicolons make 65555 bytes, just above kMaxRemoteConfigBytes;
    // the cut reply ends after 20 bytes. Both leave Toolbox at 1.
    ScriptedReply large = ScriptedReply::Text("[Config]\nToolbox=3\n" + std::string(kMaxRemoteConfigBytes, ';'));
    struct Case {
        const char* name;
        ScriptedReply reply;
        int toolbox;
    };
    const Case cases[] = {
        {"cut", cut, 1},
        {"above 64 KiB", large, 1},
        {"whole", ScriptedReply::Text("[Config]\nToolbox=4\n"), 4},
    };
    for (const Case& c : cases) {
        m_server.Script(kRemoteConfigPath, c.reply);
        auto update = NewUpdate();
        update->DownloadRemoteConfig();
        EXPECT_EQ(update->GetToolbox(), c.toolbox) << c.name;
        // No "cd.dat.upd" may be left beside the settings after any case.
        EXPECT_FALSE(Exists(UserPath("cd.dat.upd"))) << c.name;
    }
}

TEST_F(update_manager, PartnerFromTheRegistryTheInstallerNameOrTheBranding)
{
    auto update = NewUpdate();
    // With no stored partner and no installer name the partner is empty.
    EXPECT_EQ(update->GetPartner(), L"");
    RegistrySetString(RegistryRoot::LocalMachine, kProductRegistryKey, "InstallerName", "C:\\Down\\Setup_p42.exe");
    // "C:\\Down\\Setup_p42.exe" yields "p42", which is also stored in the registry.
    EXPECT_EQ(update->GetPartner(), L"p42");
    EXPECT_EQ(Registry("partner"), "p42");
    RegistrySetString(RegistryRoot::LocalMachine, kProductRegistryKey, "InstallerName", "Setup_other.exe");
    EXPECT_EQ(update->GetPartner(), L"p42") << "the stored value first";

    theOemBranding.partnerId = L"oem7";
    // The daily check writes the branding's partner id over the stored "p42".
    DailyCheck(*update);
    EXPECT_EQ(Registry("partner"), "oem7");
    // The branding is global, so it is cleared again for the tests that follow.
    theOemBranding.partnerId.clear();
}

TEST_F(update_manager, TheBrandingsPageAddressOnlyWhenItStartsWithHttp)
{
    auto update = NewUpdate();
    const std::wstring builtIn = Utf8ToWide(m_server.Url(kNewVersionPath));
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"https://oem.example/v.htm", L"https://oem.example/v.htm"},
        {L"http://oem.example/v.htm", L"http://oem.example/v.htm"},
        {L"HTTP://oem.example/v.htm", builtIn},
        {L"ftp://oem.example/v.htm", builtIn},
        {L"", builtIn},
    };
    for (const auto& [branded, used] : cases) {
        theOemBranding.newVersionUrl = branded;
        EXPECT_EQ(update->GetNewVersionPageUrl(), used) << branded;
    }
    theOemBranding.newVersionUrl.clear();
}

TEST_F(update_manager, DestroyedWhileItsCheckWaits)
{
    ScriptedReply silent;
    silent.silent = true;
    // A silent reply never answers, leaving the worker waiting inside its fetch.
    m_server.Script(kNewVersionPath, silent);
    auto update = NewUpdate();
    update->StartManualCheck(m_owner, nullptr);
    // Waits until the server has seen the request, so the worker is inside the fetch when the
    // object is destroyed.
    for (int i = 0; i < 500 && m_server.RequestCount(kNewVersionPath) == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(update->IsCheckRunning());
    update.reset();  // stops the waiting fetch and joins the worker
    // A single request and a returned destructor show that the stop flag ended the fetch and the
    // worker was joined.
    EXPECT_EQ(m_server.RequestCount(kNewVersionPath), 1u);
}

} // namespace
