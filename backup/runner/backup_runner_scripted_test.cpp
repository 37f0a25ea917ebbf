// The runner with a scripted engine and scripted questions, its messages caught by the
// message-seam double: the result table, the password loop with encryption switched back
// on, a second start, the missing folder and device id, the statistics report, and the
// external tool's ends (a script stands in for it).
#include "backup/runner/backup_runner.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "backup/engine/backup_engine.h"
#include "backup/runner/tests/runner_test_support.h"
#include "device/apple_library.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/data_folders.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/window_messages.h"
#include "foundation/startup/startup_sandbox.h"
#include "foundation/tests/loopback_server.h"
#include "foundation/tests/net_test_environment.h"
#include "platform/registry/registry.h"
#include "platform/testing/latch.h"
#include "platform/text/utf.h"
#include "platform/winmsg_fake/fake_message_dispatcher.h"
#include "update/request_signing.h"
#include "update/server_ini_sandbox.h"
#include "foundation/text/url_escape.h"

namespace {

using namespace runner_test;
using namespace std::chrono_literals;

constexpr uint64_t GB = 1000ull * 1000 * 1000;
const std::wstring kUdid = L"00008030a1b2c3d4e5f60718293a4b5c6d7e8f90";

struct Done {
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Done&) const = default;
};

void PrintTo(const Done& done, std::ostream* out) { *out << "(" << done.wParam << ", " << done.lParam << ")"; }

// The message-seam double, counting the posts as they are made (from any thread).
class CountingDispatcher final : public IMessageDispatcher {
public:
    explicit CountingDispatcher(IMessageDispatcher& inner) : m_inner(inner) {}
    bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        const bool posted = m_inner.Post(hwnd, msg, wParam, lParam);
        if (posted) ++posts;
        return posted;
    }
    LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        return m_inner.Send(hwnd, msg, wParam, lParam);
    }
    bool IsWindow(HWND hwnd) override { return m_inner.IsWindow(hwnd); }
    std::atomic<std::size_t> posts{0};

private:
    IMessageDispatcher& m_inner;
};

class backup_runner_scripted : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
        ASSERT_EQ(LoadAppleMobileDeviceLibrary(), kAppleLibraryLoaded);
        InitDataFolders();  // the per-user folder of "oem.ini", which records the reports
        BackupInfoList.clear();
        m_servers = std::make_unique<ServerIniSandbox>("[Server]\nApiService=https://api.test.example\n");
        SetMessageDispatcher(&m_counting);
        m_window = m_windows.CreateWindow();
        theCurrentDevice = DeviceConnectInfo{};
        theCurrentDevice.UniqueDeviceID = kUdid;
        theCurrentDevice.ProductType = L"iPhone12,1";
        theCurrentDevice.ProductVersion = L"14.2";
        theCurrentDevice.DeviceName = L"Anna's iPhone";
        theCurrentDevice.SerialNumber = L"F2LXYZ12ABCD";
        theCurrentDevice.usedSize = 3 * GB;
    }
    void TearDown() override
    {
        SetMessageDispatcher(nullptr);
        m_servers.reset();
        ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
        BackupInfoList.clear();
    }

    // A runner on one solid-state drive of the temporary folder, with a record of its own
    // unless it is given one.
    std::unique_ptr<CBackupRunner> Runner(std::vector<std::shared_ptr<ScriptedEngine>> engines,
                                          std::shared_ptr<ScriptedQuestions> questions = nullptr,
                                          std::optional<std::wstring> recordPath = std::nullopt)
    {
        BackupRunnerServices services;
        services.drives = m_drives;
        services.encryptionRecordPath = recordPath ? *recordPath
                                                   : Utf8ToWide(m_temp.Path()) + L"/EncryptionOff-" +
                                                         std::to_wstring(++m_records) + L".ini";
        auto next = std::make_shared<std::size_t>(0);
        services.makeEngine = [engines, next](IBackupProgress*) -> std::shared_ptr<IRunnerEngine> {
            return *next < engines.size() ? engines[(*next)++] : nullptr;
        };
        services.questions = questions ? questions : std::make_shared<ScriptedQuestions>(std::deque<std::wstring>{});
        services.sendStatistics = m_statistics.Sender([this] { m_postedBeforeStatistics = m_counting.posts.load(); });
        services.statisticsUid = "machine-0001";
        services.ownerWaitBound = m_ownerWaitBound;
        return std::make_unique<CBackupRunner>(std::move(services));
    }
    // The WM_BACKUP_DONE posts once count of them have arrived (or after a guard against a hang).
    std::vector<Done> WaitForDone(std::size_t count)
    {
        WaitWhile([&] {
            for (const RecordedMessage& message : m_windows.TakePosted())
                if (message.msg == WM_BACKUP_DONE) m_posts.push_back({message.wParam, message.lParam});
            return m_posts.size() < count;
        });
        return m_posts;
    }

    ScopedTempFolder m_temp;
    std::shared_ptr<TempDrives> m_drives = std::make_shared<TempDrives>(
        m_temp.Path(), std::vector<TempDrives::Drive>{{"d", 1, 500 * GB, SeekPenalty::None}});
    // The user's own folders (config, runtime, home), never the machine's.
    StartupSandbox m_user;
    std::unique_ptr<ServerIniSandbox> m_servers;
    FakeMessageDispatcher m_windows;
    CountingDispatcher m_counting{m_windows};
    HWND m_window = nullptr;
    // The runners' bound of an owner wait said as one.
    std::chrono::milliseconds m_ownerWaitBound = kNoAnswerBound;
    StatisticsRecorder m_statistics;
    std::vector<Done> m_posts;
    std::atomic<std::size_t> m_postedBeforeStatistics{0};
    int m_records = 0;
};

// "key=value" of the address's query, unescaped values compared as escaped.
std::wstring QueryValue(const std::wstring& url, const std::wstring& key)
{
    const std::size_t at = url.find(L"&" + key + L"=") != std::wstring::npos ? url.find(L"&" + key + L"=") + 1
                                                                              : url.find(L"?" + key + L"=") + 1;
    if (at == 0) return L"<none>";
    const std::size_t begin = at + key.size() + 1;
    return url.substr(begin, url.find(L'&', begin) - begin);
}

TEST_F(backup_runner_scripted, EngineResultsBecomeMessagesAndReports)
{
    struct ResultCase {
        int result;
        std::optional<Done> posted;
        std::optional<std::pair<int, int>> reported;  // state, error code
    };
    const ResultCase cases[] = {
        {0, Done{0, 1}, std::pair{1, 0}},
        {2, Done{0, 2}, std::nullopt},
        {3, Done{0, 2}, std::nullopt},
        {-21, Done{0, 3}, std::nullopt},
        {-17, Done{0, 3}, std::nullopt},
        {kBackupNoSpace, Done{7, 4}, std::nullopt},
        {kBackupWrongPassword, Done{0, 5}, std::nullopt},
        {kBackupCancelled, std::nullopt, std::pair{0, -9999}},
        // Any other failure carries what failed for the person's words.
        {-4, Done{kBackupFailureConnectionLost, static_cast<LPARAM>(-4)}, std::pair{0, -4}},
        {kBackupNotFinished, Done{kBackupFailureConnectionLost, static_cast<LPARAM>(kBackupNotFinished)},
         std::pair{0, -256}},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.result);
        BackupInfoList.clear();
        fs::remove_all(m_user.ConfigHome());
        InitDataFolders();
        m_posts.clear();
        auto engine = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{c.result, false}});
        engine->requiredMb = 7;
        engine->failure = kBackupFailureConnectionLost;
        const std::size_t before = m_statistics.Urls().size();
        {
            auto runner = Runner({engine});
            ASSERT_TRUE(runner->StartEngineBackup(m_window));
            if (c.posted) WaitForDone(1);
            if (c.reported) {
                EXPECT_TRUE(m_statistics.WaitForUrls(before + 1));
            }
        }
        WaitForDone(c.posted ? 1 : 0);
        EXPECT_EQ(m_posts, c.posted ? std::vector<Done>{*c.posted} : std::vector<Done>{});
        const std::vector<std::wstring> urls = m_statistics.Urls();
        ASSERT_EQ(urls.size(), before + (c.reported ? 1 : 0));
        if (c.reported) {
            EXPECT_EQ(QueryValue(urls.back(), L"state"), std::to_wstring(c.reported->first));
            EXPECT_EQ(QueryValue(urls.back(), L"error_code"), std::to_wstring(c.reported->second));
        }
        EXPECT_EQ(engine->Roots(), std::vector<std::string>{m_drives->WorkFolder("d")});
    }
    EXPECT_EQ(theBackupRoot, Utf8ToWide(m_drives->WorkFolder("d")) + L"/");
    EXPECT_EQ(theBackupFolder, Utf8ToWide(m_drives->WorkFolder("d")) + L"/" + kUdid + L"/");
}

TEST_F(backup_runner_scripted, TheReportGoesOncePerCombinationAfterTheResultSignedAndEscaped)
{
    WriteManifestPlist(fs::path(m_drives->WorkFolder("d")) / WideToUtf8(kUdid), "8.0.44");
    OsVersionName = L"Debian GNU/Linux 12 (bookworm) x86_64";
    ProgramVersionNumber = 188;
    auto first = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, false}});
    auto second = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, false}});
    auto failed = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{-4, false}});
    auto runner = Runner({first, second, failed});
    ASSERT_TRUE(runner->StartEngineBackup(m_window));
    ASSERT_EQ(WaitForDone(1).size(), 1u);
    ASSERT_TRUE(m_statistics.WaitForUrls(1));
    EXPECT_EQ(m_postedBeforeStatistics.load(), 1u) << "the result is posted before the report";
    ASSERT_TRUE(runner->StartEngineBackup(m_window));  // the same model, version and state
    ASSERT_EQ(WaitForDone(2).size(), 2u);
    ASSERT_TRUE(runner->StartEngineBackup(m_window));  // a failure is a new combination
    ASSERT_TRUE(m_statistics.WaitForUrls(2));
    runner.reset();
    EXPECT_EQ(WaitForDone(3).size(), 3u);
    const std::vector<std::wstring> urls = m_statistics.Urls();
    ASSERT_EQ(urls.size(), 2u);

    BackupStatsQuery query;
    query.backupSize = static_cast<int>((3 * GB) >> 20);
    query.deviceModel = L"iPhone12,1";
    query.deviceVersion = L"14.2";
    query.os = OsVersionName;
    query.productId = 21;
    query.state = 1;
    query.uid = L"machine-0001";
    query.version = 188;
    query.wxVersion = L"8.0.44";
    EXPECT_EQ(urls[0], BackupStatsRequestUrl(query));
    EXPECT_TRUE(urls[0].starts_with(L"https://api.test.example/"));
    EXPECT_EQ(QueryValue(urls[0], L"device_model"), L"iPhone12%2c1");
    EXPECT_EQ(QueryValue(urls[0], L"os"), UrlEscape(OsVersionName));
    EXPECT_EQ(QueryValue(urls[0], L"s"), SignQuery(BackupStatsQueryText(query)));
    for (const std::wstring& url : urls)
        for (const std::wstring& secret : {kUdid, theCurrentDevice.SerialNumber, UrlEscape(L"Anna's iPhone")})
            EXPECT_EQ(url.find(secret), std::wstring::npos) << WideToUtf8(secret);
    EXPECT_EQ(QueryValue(urls[1], L"error_code"), L"-4");

    // Over plain http nothing is recorded or sent.
    m_servers.reset();
    ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
    m_servers = std::make_unique<ServerIniSandbox>("[Server]\nApiService=http://api.test.example\n");
    BackupInfoList.clear();
    auto plain = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{-5, false}});
    m_posts.clear();
    runner = Runner({plain});
    ASSERT_TRUE(runner->StartEngineBackup(m_window));
    ASSERT_EQ(WaitForDone(1), (std::vector<Done>{Done{0, -5}}));
    runner.reset();
    EXPECT_EQ(m_statistics.Urls().size(), 2u);
    EXPECT_EQ(BackupInfoList, L"");
}

// The real sender: the signed address reaches the statistics service over TLS, as built.
TEST_F(backup_runner_scripted, TheReportReachesTheStatisticsServiceOverHttps)
{
    NetTestEnvironment network;
    LoopbackServer service(LoopbackServer::Kind::Https);
    service.Script("/v1.0/analysis/ios/total_backup.php", ScriptedReply::Text("ok"));
    m_servers.reset();
    ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
    m_servers = std::make_unique<ServerIniSandbox>("[Server]\nApiService=" + service.BaseUrl() + "\n");
    BackupStatsSender networkSender = NetworkBackupStatsSender();
    ASSERT_TRUE(networkSender);
    std::wstring expected;
    {
        BackupRunnerServices services;
        services.drives = m_drives;
        auto engine = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, false}});
        services.makeEngine = [engine](IBackupProgress*) -> std::shared_ptr<IRunnerEngine> { return engine; };
        services.questions = std::make_shared<ScriptedQuestions>(std::deque<std::wstring>{});
        services.sendStatistics = [&](const std::wstring& url) {
            expected = url;
            networkSender(url);
        };
        services.statisticsUid = "machine-0001";
        CBackupRunner runner(std::move(services));
        ASSERT_TRUE(runner.StartEngineBackup(m_window));
        ASSERT_EQ(WaitForDone(1), (std::vector<Done>{Done{0, 1}}));
        WaitWhile([&] { return service.RequestCount("/v1.0/analysis/ios/total_backup.php") == 0; });
    }
    const std::vector<RecordedRequest> requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].tls);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(Utf8ToWide(service.BaseUrl() + requests[0].target), expected);
    EXPECT_NE(requests[0].target.find("&s="), std::string::npos) << "the query goes signed";
}

TEST_F(backup_runner_scripted, ThePasswordLoopSwitchesEncryptionOffForOneBackupAndOnAgain)
{
    struct LoopCase {
        const char* what;
        std::deque<ScriptedEngine::BackupStep> backups;
        std::deque<int> disables;
        std::deque<int> enables;
        std::deque<std::wstring> passwords;
        std::vector<std::string> calls;
        std::vector<std::string> shown;
        Done posted;
        WPARAM failure = kBackupFailureUnknown;  // of the calls that fail
    };
    const LoopCase cases[] = {
        {"right password", {{0, true}, {0, false}}, {0}, {0}, {L"sesame"},
         {"backup", "off:sesame", "backup", "on:sesame"}, {"password"}, {0, 1}},
        {"wrong, then right", {{0, true}, {0, false}}, {kBackupWrongPassword, 0}, {0}, {L"wrong", L"sesame"},
         {"backup", "off:wrong", "off:sesame", "backup", "on:sesame"}, {"password", "wrong", "password"}, {0, 1}},
        {"no password", {{0, true}}, {}, {}, {L""}, {"backup"}, {"password"}, {0, 5}},
        {"wrong, then none", {{0, true}}, {kBackupWrongPassword}, {}, {L"wrong", L""},
         {"backup", "off:wrong"}, {"password", "wrong", "password"}, {0, 5}},
        {"the backup fails: encryption still back on", {{0, true}, {-4, false}}, {0}, {0}, {L"sesame"},
         {"backup", "off:sesame", "backup", "on:sesame"}, {"password"}, {0, static_cast<LPARAM>(-4)}},
        {"the device refuses to switch back on: the user is told", {{0, true}, {0, false}}, {0}, {-3}, {L"sesame"},
         {"backup", "off:sesame", "backup", "on:sesame"}, {"password", "not restored"}, {0, 1},
         kBackupFailureDeviceRefused},
        {"the device is gone when switching back on: nothing is said yet", {{0, true}, {-3, false}}, {0}, {-3},
         {L"sesame"}, {"backup", "off:sesame", "backup", "on:sesame"}, {"password"},
         {kBackupFailureConnectionLost, -3}, kBackupFailureConnectionLost},
        {"still encrypting after the switch: nothing was backed up", {{0, true}, {0, true}}, {0}, {0}, {L"sesame"},
         {"backup", "off:sesame", "backup", "on:sesame"}, {"password"},
         {kBackupFailureUnfinished, static_cast<LPARAM>(kBackupNotFinished)}},
        {"switching off gets no answer: it may be off, and is switched on again", {{0, true}}, {-4}, {0},
         {L"sesame"}, {"backup", "off:sesame", "on:sesame"}, {"password"}, {0, static_cast<LPARAM>(-4)}},
        {"the device refuses to switch off: nothing to switch on", {{0, true}}, {-4}, {}, {L"sesame"},
         {"backup", "off:sesame"}, {"password"}, {kBackupFailureDeviceRefused, -4}, kBackupFailureDeviceRefused},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_posts.clear();
        auto engine = std::make_shared<ScriptedEngine>(c.backups, c.disables, c.enables);
        engine->failure = c.failure;
        auto questions = std::make_shared<ScriptedQuestions>(c.passwords);
        {
            auto runner = Runner({engine}, questions);
            ASSERT_TRUE(runner->StartEngineBackup(m_window));
            WaitForDone(1);
        }
        EXPECT_EQ(m_posts, std::vector<Done>{c.posted});
        // The runner's end cancels a thread still sending its report: no part of the loop.
        std::vector<std::string> calls = engine->Calls();
        std::erase(calls, "cancel");
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(questions->Shown(), c.shown);
    }
}

// A device that went away before its encryption was back on: the password waits in memory
// for that device's return, and only then is the user told how it went.
TEST_F(backup_runner_scripted, TheEncryptionOfADeviceThatWentAwayGoesBackOnWhenItReturns)
{
    auto engine = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, true}, {-3, false}},
                                                   std::deque<int>{0}, std::deque<int>{-1});
    engine->failure = kBackupFailureConnectionLost;
    auto stillGone = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{}, std::deque<int>{},
                                                      std::deque<int>{-1});
    stillGone->failure = kBackupFailureConnectionLost;
    auto back = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{});
    auto lostAgain = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, true}, {0, false}},
                                                      std::deque<int>{0}, std::deque<int>{-1});
    lostAgain->failure = kBackupFailureConnectionLost;
    auto refuses = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{}, std::deque<int>{},
                                                    std::deque<int>{-5});
    refuses->failure = kBackupFailureDeviceRefused;
    auto questions = std::make_shared<ScriptedQuestions>(std::deque<std::wstring>{L"sesame", L"sesame"});
    auto runner = Runner({engine, stillGone, back, lostAgain, refuses}, questions);
    const auto waitUntilSettled = [&](std::size_t shown) {
        WaitWhile([&] { return questions->Shown().size() < shown; });
    };

    ASSERT_TRUE(runner->StartEngineBackup(m_window));
    EXPECT_EQ(WaitForDone(1), (std::vector<Done>{Done{kBackupFailureConnectionLost, -3}}));
    EXPECT_TRUE(runner->HasPendingEncryption());
    EXPECT_FALSE(runner->RestoreEncryption(m_window, L"0000000000000000000000000000000000000000")) << "another device";

    ASSERT_TRUE(runner->RestoreEncryption(m_window, kUdid));
    WaitWhile([&] { return stillGone->Calls().empty(); });
    EXPECT_TRUE(runner->HasPendingEncryption()) << "not reached: it waits again";
    // Taken up again once the restore before has settled (until then none is due).
    bool restoring = false;
    WaitWhile([&] { return !(restoring = runner->RestoreEncryption(m_window, kUdid)); });
    ASSERT_TRUE(restoring);
    waitUntilSettled(2);
    EXPECT_EQ(back->Calls(), std::vector<std::string>{"on:sesame"});
    EXPECT_EQ(questions->Shown(), (std::vector<std::string>{"password", "restored"}));
    EXPECT_FALSE(runner->HasPendingEncryption());
    EXPECT_FALSE(runner->RestoreEncryption(m_window, kUdid)) << "nothing waits any more";

    // Lost again after a whole backup; back, the device refuses: the notice, and its
    // encryption still counts as off, though it is not tried again in this run.
    ASSERT_TRUE(runner->StartEngineBackup(m_window));
    EXPECT_EQ(WaitForDone(2).back(), (Done{0, 1}));
    WaitWhile([&] { return !runner->HasPendingEncryption(); });
    ASSERT_TRUE(runner->RestoreEncryption(m_window, kUdid));
    waitUntilSettled(4);
    EXPECT_EQ(refuses->Calls(), std::vector<std::string>{"on:sesame"});
    EXPECT_EQ(questions->Shown(), (std::vector<std::string>{"password", "restored", "password", "not restored"}));
    EXPECT_TRUE(runner->HasPendingEncryption());
    EXPECT_FALSE(runner->RestoreEncryption(m_window, kUdid));
}

// A backup whose device went asks nothing more of it, not even to switch its encryption back
// on: a device back before that run has settled is seen to by its return, which says so.
TEST_F(backup_runner_scripted, ABackupWhoseDeviceWentAsksItNothingMore)
{
    // Held in each backup: the first is let go, the second (encryption off) ends with the device.
    auto cut = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, true}, {0, false}},
                                                std::deque<int>{0}, std::deque<int>{0});
    cut->holdUntilCancel = true;
    cut->failure = kBackupFailureConnectionLost;
    auto back = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{});
    auto questions = std::make_shared<ScriptedQuestions>(std::deque<std::wstring>{L"sesame"});
    auto runner = Runner({cut, back}, questions);
    ASSERT_TRUE(runner->StartEngineBackup(m_window));
    ASSERT_TRUE(cut->WaitForHeldCall());
    cut->Release();
    for (int i = 0; i < 1000 && cut->Calls().size() < 3; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(cut->WaitForHeldCall());

    runner->DeviceRemoved(kUdid);
    ASSERT_EQ(WaitForDone(1).size(), 1u);
    // Its switch back on reached a cancelled engine only, which sends nothing.
    EXPECT_EQ(cut->Calls(),
              (std::vector<std::string>{"backup", "off:sesame", "backup", "removed", "cancel", "on:sesame"}))
        << "the device was asked after it went";
    EXPECT_EQ(runner->EncryptionOutlookOf(kUdid), EncryptionOutlook::kBackOnAtReturn);

    ASSERT_TRUE(runner->RestoreEncryption(m_window, kUdid)) << "nothing waits for the device's return";
    for (int i = 0; i < 1000 && questions->Shown().size() < 2; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(back->Calls(), std::vector<std::string>{"on:sesame"});
    EXPECT_EQ(questions->Shown(), (std::vector<std::string>{"password", "restored"}));
    EXPECT_EQ(runner->EncryptionOutlookOf(kUdid), EncryptionOutlook::kOn);
}

// A device back after a restart (its record without a password) or after an unplug (its
// password kept): the device is asked first, a new password only when it does not encrypt,
// and the user hears only what the device confirmed (that a new password was not set only
// where one was typed). A device that goes as its new password is typed is asked nothing
// more. What can be said of the device follows.
TEST_F(backup_runner_scripted, AReturningDeviceIsAskedFirstAndOnlyWhatItConfirmsIsSaid)
{
    const std::wstring record = Utf8ToWide(m_temp.Path()) + L"/EncryptionOff.ini";
    struct ReturnCase {
        const char* what;
        bool passwordKept;  // else known from the record of an earlier run
        int read;           // the device's answer to whether it encrypts (0: it answered)
        bool encrypting;
        std::deque<std::wstring> typed;
        std::deque<int> enables;
        WPARAM failure;
        std::vector<std::string> calls;
        std::vector<std::string> shown;
        EncryptionOutlook after;
        bool goesWhileAsked = false;  // the device goes as the new password is typed
    };
    const WPARAM gone = kBackupFailureConnectionLost;
    const ReturnCase cases[] = {
        {"after a restart, it encrypts: nothing asked, nothing set", false, 0, true, {}, {}, gone, {"read"},
         {"still on"}, EncryptionOutlook::kOn},
        {"after a restart, it is off: a new password", false, 0, false, {L"new one"}, {0}, gone,
         {"read", "on:new one"}, {"new password", "restored new"}, EncryptionOutlook::kOn},
        {"after a restart, off, and switched on elsewhere meanwhile: the new password typed is not set", false, 0,
         false, {L"new one"}, {kBackupEncryptionWasOn}, gone, {"read", "on:new one"},
         {"new password", "still on, new unset"}, EncryptionOutlook::kOn},
        {"after a restart, off, the new password declined", false, 0, false, {L""}, {}, gone, {"read"},
         {"new password"}, EncryptionOutlook::kMayStayOff},
        {"after a restart, off, the device refuses the new password", false, 0, false, {L"new one"}, {-5},
         kBackupFailureDeviceRefused, {"read", "on:new one"}, {"new password", "not restored"},
         EncryptionOutlook::kMayStayOff},
        {"after a restart, off, gone before the new password", false, 0, false, {L"new one"}, {-1}, gone,
         {"read", "on:new one"}, {"new password"}, EncryptionOutlook::kNewPasswordAtReturn},
        {"after a restart, gone before it answered", false, -1, false, {}, {}, gone, {"read"}, {},
         EncryptionOutlook::kNewPasswordAtReturn},
        {"after a restart, off, gone as the new password is typed", false, 0, false, {L"new one"}, {0}, gone,
         {"read", "removed"}, {"new password"}, EncryptionOutlook::kNewPasswordAtReturn, true},
        {"its password kept, the device switches on", true, 0, false, {}, {0}, gone, {"on:sesame"}, {"restored"},
         EncryptionOutlook::kOn},
        {"its password kept, it never switched off", true, 0, false, {}, {kBackupEncryptionWasOn}, gone,
         {"on:sesame"}, {"still on"}, EncryptionOutlook::kOn},
        {"its password kept, gone again", true, 0, false, {}, {-1}, gone, {"on:sesame"}, {},
         EncryptionOutlook::kBackOnAtReturn},
    };
    for (const ReturnCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(WideToUtf8(record));
        std::vector<std::shared_ptr<ScriptedEngine>> engines;
        auto questions = std::make_shared<ScriptedQuestions>(std::deque<std::wstring>{L"sesame"});
        if (c.passwordKept) {
            // A backup whose device went before it switched back on.
            auto cut = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, true}, {-3, false}},
                                                        std::deque<int>{0}, std::deque<int>{-1});
            cut->failure = gone;
            engines.push_back(cut);
        } else {
            ASSERT_TRUE(EncryptionOffRecord(record).Add(kUdid, 1765800000, L"Anna's iPhone"));
            questions = std::make_shared<ScriptedQuestions>(c.typed);
        }
        auto back = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{}, std::deque<int>{},
                                                     c.enables);
        back->readResult = c.read;
        back->encrypting = c.encrypting;
        back->failure = c.failure;
        engines.push_back(back);
        auto runner = Runner(engines, questions, record);
        Latch asked, removed;
        if (c.goesWhileAsked) {
            questions->whileAsked = [&] {
                asked.Open();
                removed.Wait();
            };
        }
        if (c.passwordKept) {
            m_posts.clear();
            ASSERT_TRUE(runner->StartEngineBackup(m_window));
            WaitForDone(1);
            WaitWhile([&] { return runner->EncryptionOutlookOf(kUdid) != EncryptionOutlook::kBackOnAtReturn; });
        }
        const EncryptionOutlook waiting =
            c.passwordKept ? EncryptionOutlook::kBackOnAtReturn : EncryptionOutlook::kNewPasswordAtReturn;
        EXPECT_EQ(runner->EncryptionOutlookOf(kUdid), waiting);
        EXPECT_EQ(runner->EncryptionOutlookOf(L"0000000000000000000000000000000000000000"), EncryptionOutlook::kOn);
        EXPECT_EQ(runner->EncryptionMayBeOff().size(), 1u);
        const std::size_t before = questions->Shown().size();

        ASSERT_TRUE(runner->RestoreEncryption(m_window, kUdid));
        if (c.goesWhileAsked) {
            asked.Wait();
            runner->DeviceRemoved(kUdid);
            removed.Open();
        }
        const auto settled = [&] {
            return back->Calls() == c.calls && runner->EncryptionOutlookOf(kUdid) == c.after &&
                   questions->Shown().size() == before + c.shown.size();
        };
        WaitWhile([&] { return !settled(); });
        // What the device was asked, before the runner goes: its end may still cancel a
        // restore that has settled but not yet ended.
        const std::vector<std::string> calls = back->Calls();
        runner.reset();  // waits for the restore's end
        std::vector<std::string> shown = questions->Shown();
        shown.erase(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(shown, c.shown);
        const bool recorded = !EncryptionOffRecord(record).Read().empty();
        EXPECT_EQ(recorded, c.after != EncryptionOutlook::kOn) << "the record goes only with the device's word";
        auto again = Runner({}, nullptr, record);
        EXPECT_EQ(again->HasPendingEncryption(), c.after != EncryptionOutlook::kOn);
    }
}

// A device back while another device's backup runs: its switch back on runs beside that
// backup, neither waiting for it nor cancelling it, however either ends. One that goes while
// its switch waits on it waits again, for its next return.
TEST_F(backup_runner_scripted, ASwitchBackOnRunsBesideAnotherDevicesBackup)
{
    const std::wstring record = Utf8ToWide(m_temp.Path()) + L"/EncryptionOff.ini";
    const std::wstring other = kShortUdid;
    enum class Then { kBothEnd, kOtherGoes, kDeviceGoesAndReturns };
    struct BesideCase {
        const char* what;
        Then then;
        // What the device was asked by the switch started at its return, and by the one started
        // at its next return.
        std::vector<std::string> switchCalls;
        std::vector<std::string> nextCalls;
        std::vector<std::string> shown;        // after the backup's password
        std::vector<Done> otherPosted;
    };
    const Done gone{kBackupFailureConnectionLost, -1};
    const BesideCase cases[] = {
        {"both end", Then::kBothEnd, {"on:sesame"}, {}, {"restored"}, {{0, 1}}},
        {"the other device goes", Then::kOtherGoes, {"on:sesame"}, {}, {"restored"}, {gone}},
        {"the device goes while its switch waits on it, and returns", Then::kDeviceGoesAndReturns,
         {"on:sesame", "cancel", "removed"}, {"on:sesame"}, {"restored"}, {{0, 1}}},
    };
    for (const BesideCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(WideToUtf8(record));
        theCurrentDevice.UniqueDeviceID = kUdid;
        // The device's backup cut off after its switch-off: its password is kept for its return.
        auto cut = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, true}, {-3, false}},
                                                    std::deque<int>{0}, std::deque<int>{-1});
        cut->failure = kBackupFailureConnectionLost;
        auto otherBackup = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, false}});
        otherBackup->holdUntilCancel = true;
        otherBackup->failure = kBackupFailureConnectionLost;
        auto switchOn = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{});
        switchOn->holdSwitchOn = true;
        switchOn->failure = kBackupFailureConnectionLost;
        auto next = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{});
        auto questions = std::make_shared<ScriptedQuestions>(std::deque<std::wstring>{L"sesame"});
        auto runner = Runner({cut, otherBackup, switchOn, next}, questions, record);
        m_posts.clear();
        ASSERT_TRUE(runner->StartEngineBackup(m_window));
        ASSERT_EQ(WaitForDone(1), (std::vector<Done>{{kBackupFailureConnectionLost, -3}}));
        WaitWhile([&] { return runner->EncryptionOutlookOf(kUdid) != EncryptionOutlook::kBackOnAtReturn; });
        ASSERT_EQ(runner->EncryptionOutlookOf(kUdid), EncryptionOutlook::kBackOnAtReturn);

        // The other device's backup runs when the device is back; both wait on their devices.
        m_posts.clear();
        theCurrentDevice.UniqueDeviceID = other;
        ASSERT_TRUE(runner->StartEngineBackup(m_window));
        ASSERT_TRUE(otherBackup->WaitForHeldCall());
        ASSERT_TRUE(runner->RestoreEncryption(m_window, kUdid));
        ASSERT_TRUE(switchOn->WaitForHeldCall()) << "the switch did not wait for the other backup";
        EXPECT_EQ(otherBackup->Calls(), std::vector<std::string>{"backup"}) << "cancelled for the switch";
        EXPECT_EQ(runner->WaitOf(kUdid), RunWait::kNone);
        EXPECT_EQ(runner->WaitOf(other), RunWait::kNone);
        switch (c.then) {
        case Then::kBothEnd:
            switchOn->Release();
            otherBackup->Release();
            break;
        case Then::kOtherGoes:
            runner->DeviceRemoved(other);
            EXPECT_EQ(WaitForDone(1), c.otherPosted);
            switchOn->Release();
            break;
        case Then::kDeviceGoesAndReturns:
            runner->DeviceRemoved(kUdid);
            WaitWhile([&] { return switchOn->Calls().size() < 2; });
            EXPECT_EQ(runner->EncryptionOutlookOf(kUdid), EncryptionOutlook::kBackOnAtReturn) << "waits again";
            WaitWhile([&] { return !runner->RestoreEncryption(m_window, kUdid); });
            otherBackup->Release();
            break;
        }
        const auto settled = [&] {
            return runner->EncryptionOutlookOf(kUdid) == EncryptionOutlook::kOn &&
                   questions->Shown().size() == 1 + c.shown.size();
        };
        WaitWhile([&] { return !settled(); });
        EXPECT_EQ(runner->EncryptionOutlookOf(kUdid), EncryptionOutlook::kOn);
        EXPECT_FALSE(runner->RestoreEncryption(m_window, kUdid)) << "switched on once";
        // Before the runner's end, which may still cancel a switch that has settled.
        EXPECT_EQ(switchOn->Calls(), c.switchCalls);
        EXPECT_EQ(next->Calls(), c.nextCalls);
        runner.reset();
        std::vector<std::string> shown = questions->Shown();
        shown.erase(shown.begin());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(questions->NoticeDevices(), std::vector<std::wstring>{L"\u2068Anna's iPhone\u2069"})
            << "the notice names the device, not the other one";
        EXPECT_EQ(WaitForDone(c.otherPosted.size()), c.otherPosted);
        EXPECT_TRUE(EncryptionOffRecord(record).Read().empty()) << "the device's word clears the record";
    }
}

// A new backup never waits on the window's thread: behind a run of the same device whose
// call a cancel does not end it waits on its own thread, said as its turn; beside a switch
// back on of another device that waits for the passcode on that device (said as such), it
// begins at once.
TEST_F(backup_runner_scripted, ANewBackupBeginsOrSaysWhatItWaitsFor)
{
    const std::wstring record = Utf8ToWide(m_temp.Path()) + L"/EncryptionOff.ini";
    // The device's backup cut off after its switch-off: its password is kept for its return.
    auto cut = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, true}, {-3, false}},
                                                std::deque<int>{0}, std::deque<int>{-1});
    cut->failure = kBackupFailureConnectionLost;
    auto switchOn = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{});
    switchOn->holdSwitchOn = true;
    switchOn->ownerWait = true;
    auto stuck = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{});
    stuck->holdUntilCancel = true;
    stuck->stuck = true;
    auto behind = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, false}});
    auto questions = std::make_shared<ScriptedQuestions>(std::deque<std::wstring>{L"sesame"});
    auto runner = Runner({cut, switchOn, stuck, behind}, questions, record);
    ASSERT_TRUE(runner->StartEngineBackup(m_window));
    ASSERT_EQ(WaitForDone(1), (std::vector<Done>{{kBackupFailureConnectionLost, -3}}));
    WaitWhile([&] { return runner->EncryptionOutlookOf(kUdid) != EncryptionOutlook::kBackOnAtReturn; });

    // Back, its switch waits for the passcode on the device.
    ASSERT_TRUE(runner->RestoreEncryption(m_window, kUdid));
    ASSERT_TRUE(switchOn->WaitForHeldCall());
    WaitWhile([&] { return runner->WaitOf(kUdid) != RunWait::kOwner; });
    EXPECT_EQ(runner->WaitOf(kUdid), RunWait::kOwner);
    EXPECT_TRUE(runner->SwitchesOn(kUdid));
    EXPECT_FALSE(runner->SwitchesOn(kShortUdid));

    // Another device's backup begins beside it; its call does not end at a cancel.
    theCurrentDevice.UniqueDeviceID = kShortUdid;
    ASSERT_TRUE(runner->StartEngineBackup(m_window));
    ASSERT_TRUE(stuck->WaitForHeldCall()) << "the backup waited behind the other device's switch";
    // Another backup of that device cancels it and waits behind it, on its own thread.
    ASSERT_TRUE(runner->StartEngineBackup(m_window));
    WaitWhile([&] { return runner->WaitOf(kShortUdid) != RunWait::kTurn; });
    EXPECT_EQ(runner->WaitOf(kShortUdid), RunWait::kTurn);
    EXPECT_TRUE(behind->Calls().empty());
    stuck->Release();
    m_posts.clear();
    EXPECT_EQ(WaitForDone(1), (std::vector<Done>{{0, 1}})) << "the backup behind it, once it has ended";
    EXPECT_EQ(behind->Calls(), std::vector<std::string>{"backup"});
    EXPECT_EQ(runner->WaitOf(kShortUdid), RunWait::kNone);

    switchOn->Release();
    WaitWhile([&] { return runner->EncryptionOutlookOf(kUdid) != EncryptionOutlook::kOn; });
    EXPECT_EQ(runner->WaitOf(kUdid), RunWait::kNone);
    EXPECT_EQ(stuck->Calls(), (std::vector<std::string>{"backup", "cancel"}));
}

// An owner typing the passcode and a device that froze after reading the request look the
// same: a switch back on whose device waits on its owner is said to wait for the passcode
// until the wait outlasts its bound (an hour here, never reached; nought, at once), and then
// to wait for the passcode or a device that stopped answering, until the wait ends.
TEST_F(backup_runner_scripted, AnOwnerWaitPastItsBoundMayAlsoBeADeviceThatStoppedAnswering)
{
    struct BoundCase {
        const char* what;
        std::chrono::milliseconds bound;
        RunWait said;
    };
    const BoundCase cases[] = {
        {"within its bound", std::chrono::hours(1), RunWait::kOwner},
        {"past its bound", 0ms, RunWait::kOwnerLong},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_posts.clear();
        m_ownerWaitBound = c.bound;
        auto engine = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, true}, {0, false}},
                                                       std::deque<int>{0}, std::deque<int>{0});
        engine->holdSwitchOn = true;
        engine->ownerWait = true;
        auto runner = Runner({engine}, std::make_shared<ScriptedQuestions>(std::deque<std::wstring>{L"sesame"}));
        ASSERT_TRUE(runner->StartEngineBackup(m_window));
        ASSERT_TRUE(engine->WaitForHeldCall());
        WaitWhile([&] { return runner->WaitOf(kUdid) != c.said; });
        EXPECT_EQ(runner->WaitOf(kUdid), c.said);
        EXPECT_TRUE(runner->SwitchesOn(kUdid));
        engine->Release();
        EXPECT_EQ(WaitForDone(1), (std::vector<Done>{{0, 1}}));
        EXPECT_EQ(runner->WaitOf(kUdid), RunWait::kNone) << "the wait ended with the switch";
    }
}

// Only a switch back on waits on the device's owner in words: a backup whose device waits to
// be unlocked is no switch of its encryption (its pages say so themselves).
TEST_F(backup_runner_scripted, OnlyASwitchBackOnSaysThatTheDeviceWaitsForItsPasscode)
{
    auto locked = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, false}});
    locked->holdUntilCancel = true;
    locked->ownerWait = true;
    auto runner = Runner({locked});
    ASSERT_TRUE(runner->StartEngineBackup(m_window));
    ASSERT_TRUE(locked->WaitForHeldCall());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(runner->WaitOf(kUdid), RunWait::kNone);
    locked->Release();
    EXPECT_EQ(WaitForDone(1), (std::vector<Done>{{0, 1}}));
}

// A backup's own switch back on, once its backup has ended, is under way as a restore's is:
// the quit question and the pages say that the program is switching it on, not that it would
// still do so with the device connected. Once settled it is no longer said.
TEST_F(backup_runner_scripted, ABackupsOwnSwitchBackOnIsSaidAsUnderWay)
{
    auto engine = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, true}, {0, false}},
                                                   std::deque<int>{0}, std::deque<int>{0});
    engine->holdSwitchOn = true;
    auto runner = Runner({engine}, std::make_shared<ScriptedQuestions>(std::deque<std::wstring>{L"sesame"}));
    ASSERT_TRUE(runner->StartEngineBackup(m_window));
    ASSERT_TRUE(engine->WaitForHeldCall());
    EXPECT_TRUE(runner->SwitchesOn(kUdid));
    EXPECT_FALSE(runner->SwitchesOn(kShortUdid));
    engine->Release();
    EXPECT_EQ(WaitForDone(1), (std::vector<Done>{{0, 1}}));
    EXPECT_FALSE(runner->SwitchesOn(kUdid));
    EXPECT_EQ(engine->Calls(), (std::vector<std::string>{"backup", "off:sesame", "backup", "on:sesame"}));
}

// A device that stops answering after its switch-off (in the backup, or with the answer to
// the switch-off itself) is asked at once to switch back on, and what it confirmed is said. One
// that is silent again keeps its password for its return and is said not to answer. A switch
// back on at the return that finds its device connected and silent waits the same way, and
// says so until it is tried again.
TEST_F(backup_runner_scripted, ASilentDeviceIsAskedAtOnceAndSaidUntilItIsTriedAgain)
{
    struct SilentCase {
        const char* what;
        std::deque<ScriptedEngine::BackupStep> backups;
        int switchOff;
        int switchOn;
        std::vector<std::string> calls;
        std::vector<std::string> shown;
        bool waits;
    };
    const SilentCase cases[] = {
        {"silent in the backup, then on again", {{0, true}, {-1, false}}, 0, 0,
         {"backup", "off:sesame", "backup", "on:sesame"}, {"password", "restored"}, false},
        {"silent in the backup and at the switch on", {{0, true}, {-1, false}}, 0, -1,
         {"backup", "off:sesame", "backup", "on:sesame"}, {"password"}, true},
        {"silent at the switch-off, encrypting all along", {{0, true}}, -1, kBackupEncryptionWasOn,
         {"backup", "off:sesame", "on:sesame"}, {"password", "still on"}, false},
    };
    for (const SilentCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_posts.clear();
        auto silentBackup = std::make_shared<ScriptedEngine>(c.backups, std::deque<int>{c.switchOff},
                                                             std::deque<int>{c.switchOn});
        silentBackup->failure = kBackupFailureNoAnswer;
        auto questions = std::make_shared<ScriptedQuestions>(std::deque<std::wstring>{L"sesame"});
        auto runner = Runner({silentBackup}, questions);
        ASSERT_TRUE(runner->StartEngineBackup(m_window));
        EXPECT_EQ(WaitForDone(1), (std::vector<Done>{{kBackupFailureNoAnswer, -1}}));
        EXPECT_EQ(silentBackup->Calls(), c.calls);
        EXPECT_EQ(questions->Shown(), c.shown);
        EXPECT_EQ(runner->WaitOf(kUdid), c.waits ? RunWait::kNoAnswer : RunWait::kNone);
        EXPECT_EQ(runner->EncryptionOutlookOf(kUdid),
                  c.waits ? EncryptionOutlook::kBackOnAtReturn : EncryptionOutlook::kOn);
    }
    m_posts.clear();

    const std::wstring record = Utf8ToWide(m_temp.Path()) + L"/EncryptionOff.ini";
    auto cut = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, true}, {-3, false}},
                                                std::deque<int>{0}, std::deque<int>{-1});
    cut->failure = kBackupFailureConnectionLost;
    auto silent = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{}, std::deque<int>{},
                                                   std::deque<int>{-1});
    silent->failure = kBackupFailureNoAnswer;
    auto again = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{});
    again->holdSwitchOn = true;
    auto runner = Runner({cut, silent, again}, std::make_shared<ScriptedQuestions>(std::deque<std::wstring>{L"sesame"}),
                         record);
    ASSERT_TRUE(runner->StartEngineBackup(m_window));
    ASSERT_EQ(WaitForDone(1), (std::vector<Done>{{kBackupFailureConnectionLost, -3}}));
    WaitWhile([&] { return runner->EncryptionOutlookOf(kUdid) != EncryptionOutlook::kBackOnAtReturn; });
    EXPECT_EQ(runner->WaitOf(kUdid), RunWait::kNone) << "gone, not silent";

    ASSERT_TRUE(runner->RestoreEncryption(m_window, kUdid));
    WaitWhile([&] { return runner->WaitOf(kUdid) != RunWait::kNoAnswer; });
    EXPECT_EQ(runner->WaitOf(kUdid), RunWait::kNoAnswer);
    EXPECT_EQ(runner->EncryptionOutlookOf(kUdid), EncryptionOutlook::kBackOnAtReturn);
    ASSERT_TRUE(runner->RestoreEncryption(m_window, kUdid)) << "tried again";
    ASSERT_TRUE(again->WaitForHeldCall());
    EXPECT_EQ(runner->WaitOf(kUdid), RunWait::kNone);
    again->Release();
}

// Without a usable record (no settings folder known) the switch-off is never asked: the user
// is told why, and nothing is backed up. A record that cannot be read at the start counts as
// a device whose encryption may be off, named by its path, until a switch-off records a
// device in it again: the devices it names are known from then on.
TEST_F(backup_runner_scripted, NoSwitchOffWithoutAUsableRecordAndAnUnreadableOneCounts)
{
    ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);  // its language files
    const std::wstring why = LoadLangString(L"EncryptionRecordNoFolder", L"Message");
    ASSERT_FALSE(why.empty());
    const std::wstring noFolder = LoadLangString(L"EncryptionNotRecorded", L"Message") + L" " + why;
    for (const std::wstring& path : {std::wstring(), std::wstring(L"EncryptionOff.ini")}) {
        SCOPED_TRACE(WideToUtf8(path));
        m_posts.clear();
        auto engine = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, true}});
        auto questions = std::make_shared<ScriptedQuestions>(std::deque<std::wstring>{L"sesame"});
        {
            auto runner = Runner({engine}, questions, path);
            ASSERT_TRUE(runner->StartEngineBackup(m_window));
            EXPECT_EQ(WaitForDone(1), (std::vector<Done>{{0, kBackupEncryptionNotRecorded}}));
            EXPECT_FALSE(runner->HasPendingEncryption());
        }
        EXPECT_EQ(engine->Calls(), std::vector<std::string>{"backup"}) << "never asked to switch off";
        EXPECT_EQ(questions->Shown(), (std::vector<std::string>{"password", "not recorded"}));
        EXPECT_EQ(questions->NotRecordedTexts(), std::vector<std::wstring>{noFolder});
    }

    // A folder where the record should be: unreadable, also for root.
    const std::string record = m_temp.Path() + "/settings/EncryptionOff.ini";
    fs::create_directories(fs::path(record).parent_path());
    ASSERT_TRUE(EncryptionOffRecord(Utf8ToWide(record)).Add(kShortUdid, 1765800000, L"Mia's iPad"));
    fs::rename(record, record + ".kept");
    fs::create_directory(record);
    auto engine = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, true}, {0, false}},
                                                   std::deque<int>{0}, std::deque<int>{0});
    auto runner = Runner({engine}, std::make_shared<ScriptedQuestions>(std::deque<std::wstring>{L"sesame"}),
                         Utf8ToWide(record));
    EXPECT_TRUE(runner->HasPendingEncryption());
    EXPECT_EQ(runner->UnreadableEncryptionRecord(), Utf8ToWide(record));
    EXPECT_TRUE(runner->EncryptionMayBeOff().empty());

    fs::remove(record);
    fs::rename(record + ".kept", record);
    m_posts.clear();
    ASSERT_TRUE(runner->StartEngineBackup(m_window));
    ASSERT_EQ(WaitForDone(1), (std::vector<Done>{{0, 1}}));
    runner.reset();
    EXPECT_EQ(engine->Calls(), (std::vector<std::string>{"backup", "off:sesame", "backup", "on:sesame"}));
    auto after = Runner({}, nullptr, Utf8ToWide(record));
    EXPECT_EQ(after->UnreadableEncryptionRecord(), L"");
    const auto mayBeOff = after->EncryptionMayBeOff();
    ASSERT_EQ(mayBeOff.size(), 1u) << "the device named before stays; this one came and went";
    EXPECT_EQ(mayBeOff.begin()->first, kShortUdid);
}

TEST_F(backup_runner_scripted, ASecondStartCancelsTheFirstWhichReportsNothing)
{
    auto first = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{});
    first->holdUntilCancel = true;
    auto second = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, false}});
    auto runner = Runner({first, second});
    ASSERT_TRUE(runner->StartEngineBackup(m_window));
    ASSERT_TRUE(first->WaitForBackup());
    ASSERT_TRUE(runner->StartEngineBackup(m_window));
    ASSERT_TRUE(m_statistics.WaitForUrls(2));  // the cancelled one is reported, then the new one
    runner.reset();
    EXPECT_EQ(WaitForDone(1), (std::vector<Done>{Done{0, 1}}));
    EXPECT_EQ(first->Calls(), (std::vector<std::string>{"backup", "cancel"}));
    EXPECT_EQ(second->Calls(), std::vector<std::string>{"backup"});
    EXPECT_EQ(QueryValue(m_statistics.Urls()[0], L"error_code"), L"-9999");
    // A runner that cannot make an engine does not start.
    EXPECT_FALSE(Runner({})->StartEngineBackup(m_window));
}

// A new backup cancels the one before it, whose engine then sends nothing more, not even the
// switch back on: encryption that one left off goes back on at the end of the new backup of
// the same device (quietly, as after any backup), or beside the new backup of another device
// (said, as at a return). Never left off while its device is there.
TEST_F(backup_runner_scripted, EncryptionThatACancelledBackupLeftOffGoesBackOn)
{
    const std::wstring record = Utf8ToWide(m_temp.Path()) + L"/EncryptionOff.ini";
    struct NewBackupCase {
        const char* what;
        std::wstring device;                   // the new backup's
        std::vector<std::string> switchCalls;  // of the switch before the new backup
        std::vector<std::string> newCalls;
        std::vector<std::string> shown;  // after the backup's password
    };
    const NewBackupCase cases[] = {
        {"of the same device", kUdid, {}, {"backup", "on:sesame"}, {}},
        {"of another device", kShortUdid, {"on:sesame"}, {"backup"}, {"restored"}},
    };
    for (const NewBackupCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(WideToUtf8(record));
        theCurrentDevice.UniqueDeviceID = kUdid;
        // Held in each backup: the first is let go, the second (encryption off) is cancelled.
        auto first = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, true}, {0, false}},
                                                      std::deque<int>{0});
        first->holdUntilCancel = true;
        auto newBackup = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, false}});
        auto switchOn = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{});
        auto questions = std::make_shared<ScriptedQuestions>(std::deque<std::wstring>{L"sesame"});
        auto runner = Runner({first, newBackup, switchOn}, questions, record);
        m_posts.clear();
        ASSERT_TRUE(runner->StartEngineBackup(m_window));
        ASSERT_TRUE(first->WaitForHeldCall());
        first->Release();
        WaitWhile([&] { return first->Calls().size() < 3; });
        ASSERT_TRUE(first->WaitForHeldCall());

        theCurrentDevice.UniqueDeviceID = c.device;
        ASSERT_TRUE(runner->StartEngineBackup(m_window));
        EXPECT_EQ(WaitForDone(1), (std::vector<Done>{Done{0, 1}})) << "the new backup's only";
        // The switch of the other device runs beside the new backup: settled once it was said.
        const auto settled = [&] {
            return runner->EncryptionOutlookOf(kUdid) == EncryptionOutlook::kOn && newBackup->Calls() == c.newCalls &&
                   questions->Shown().size() == 1 + c.shown.size();
        };
        WaitWhile([&] { return !settled(); });
        EXPECT_EQ(runner->EncryptionOutlookOf(kUdid), EncryptionOutlook::kOn);
        EXPECT_EQ(first->Calls(), (std::vector<std::string>{"backup", "off:sesame", "backup", "cancel", "on:sesame"}));
        EXPECT_EQ(switchOn->Calls(), c.switchCalls);
        EXPECT_EQ(newBackup->Calls(), c.newCalls);
        runner.reset();
        std::vector<std::string> shown = questions->Shown();
        shown.erase(shown.begin());
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(EncryptionOffRecord(record).Read().empty());
    }
}

TEST_F(backup_runner_scripted, WithoutAFolderOrAValidDeviceIdNoEngineRuns)
{
    auto engine = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, false}});
    m_drives = std::make_shared<TempDrives>(m_temp.Path(), std::vector<TempDrives::Drive>{{"d", 1, std::nullopt}});
    {
        auto runner = Runner({engine});
        ASSERT_TRUE(runner->StartEngineBackup(m_window));
        WaitForDone(1);
        EXPECT_EQ(runner->GetBackupFolder(), L"");
    }
    // The needed megabytes: the used size as a float scaled by 2^-20, truncated.
    EXPECT_EQ(m_posts, (std::vector<Done>{Done{2861, 4}}));

    m_posts.clear();
    theCurrentDevice.UniqueDeviceID = L"../../../../home/user/.ssh-aaaaaaaa";
    {
        auto runner = Runner({engine});
        ASSERT_TRUE(runner->StartEngineBackup(m_window));
        WaitForDone(1);
    }
    EXPECT_EQ(m_posts, (std::vector<Done>{Done{0, static_cast<LPARAM>(-1)}}));
    const std::vector<std::string> calls = engine->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "backup"), 0) << "no engine ran";
}

// The external tool, played by scripts from the registry's Mobile Device Support folder.
class backup_runner_tool : public backup_runner_scripted {
protected:
    void SetUp() override
    {
        backup_runner_scripted::SetUp();
        SetRegistryFiles({m_temp.Path() + "/hkcu.ini", m_temp.Path() + "/hklm.ini", m_temp.Path() + "/hklm-user.ini"});
        m_toolFolder = m_temp.Path() + "/Mobile Device Support";
        RegistrySetString(RegistryRoot::LocalMachine, "SOFTWARE\\Apple Inc.\\Apple Mobile Device Support\\Shared",
                          "MobileDeviceDLL", m_toolFolder + "/iTunesMobileDevice.so");
    }
    void TearDown() override
    {
        SetRegistryFiles({});
        backup_runner_scripted::TearDown();
    }
    // A tool that writes its arguments down, one per line, then runs the body.
    void Tool(const std::string& body)
    {
        WriteScript(m_toolFolder + "/idevicebackup2",
                    "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + m_temp.Path() + "/argv\"\n" + body);
    }
    std::string m_toolFolder;
};

TEST_F(backup_runner_tool, OnlyAFinishedSnapshotWithExitZeroIsDone)
{
    const std::string finished =
        "mkdir -p \"$4/$2\"; printf '<plist><dict><key>SnapshotState</key><string>finished</string></dict></plist>' "
        "> \"$4/$2/Status.plist\"\n";
    struct ToolCase {
        const char* what;
        std::string body;
        int finished;
        std::vector<Done> posted;
        bool earlierFinished = false;  // the folder holds a finished backup before the tool runs
    };
    const Done unfinished{kBackupFailureUnfinished, static_cast<LPARAM>(kBackupNotFinished)};
    const ToolCase cases[] = {
        {"finished, exit 0", finished + "exit 0\n", 1, {}},
        {"finished, exit 1", finished + "exit 1\n", 0, {unfinished}},
        {"exit 0 without a finished snapshot", "exit 0\n", 0, {unfinished}},
        {"killed", "kill -9 $$\n", 0, {unfinished}},
        {"exit 0 over an earlier finished backup", "exit 0\n", 0, {unfinished}, true},
        {"finished anew over an earlier one", finished + "exit 0\n", 1, {}, true},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_posts.clear();
        fs::remove_all(m_drives->WorkFolder("d"));
        if (c.earlierFinished) {
            const fs::path status = fs::path(m_drives->WorkFolder("d")) / WideToUtf8(kUdid) / "Status.plist";
            fs::create_directories(status.parent_path());
            std::ofstream(status) << "<plist><dict><key>SnapshotState</key><string>finished</string></dict></plist>";
            fs::last_write_time(status, fs::last_write_time(status) - std::chrono::hours(1));
        }
        Tool(c.body);
        ProgressRecorder progress;
        auto runner = Runner({});
        runner->SetProgressSink(&progress);
        ASSERT_EQ(runner->GetToolPath(), Utf8ToWide(m_toolFolder + "/idevicebackup2"));
        ASSERT_TRUE(runner->StartAppleToolBackup(m_window));
        WaitWhile([&] { return progress.Finished() == 0 && WaitForDone(0).empty(); });
        EXPECT_TRUE(runner->StopAppleBackup()) << "the ended tool's handle is closed";
        EXPECT_EQ(progress.Finished(), c.finished);
        EXPECT_EQ(WaitForDone(0), c.posted);
    }
    // The arguments, each one entry: the folder with its blanks stays whole.
    std::ifstream argv(m_temp.Path() + "/argv");
    std::vector<std::string> lines;
    for (std::string line; std::getline(argv, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"-u", WideToUtf8(kUdid), "backup", m_drives->WorkFolder("d")}));
    EXPECT_EQ(theBackupFolder, Utf8ToWide(m_drives->WorkFolder("d")) + L"/" + kUdid + L"/");
}

TEST_F(backup_runner_tool, AStoppedToolReportsNothingAndOnlyOneRunsAtATime)
{
    Tool("exec sleep 30\n");  // no orphan left holding the test's output once the tool is killed
    ProgressRecorder progress;
    auto runner = Runner({});
    runner->SetProgressSink(&progress);
    EXPECT_FALSE(runner->StopAppleBackup()) << "nothing to stop";
    ASSERT_TRUE(runner->StartAppleToolBackup(m_window));
    EXPECT_FALSE(runner->StartAppleToolBackup(m_window)) << "one tool at a time";
    EXPECT_TRUE(runner->StopAppleBackup());
    EXPECT_FALSE(runner->StopAppleBackup());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(progress.Finished(), 0);
    EXPECT_EQ(WaitForDone(0), std::vector<Done>{});

    // No folder: the needed room is posted and nothing starts; a bad device id starts nothing.
    m_drives = std::make_shared<TempDrives>(m_temp.Path(), std::vector<TempDrives::Drive>{{"d", 1, std::nullopt}});
    auto noRoom = Runner({});
    EXPECT_FALSE(noRoom->StartAppleToolBackup(m_window));
    EXPECT_EQ(WaitForDone(1), (std::vector<Done>{Done{2861, 4}}));
    theCurrentDevice.UniqueDeviceID = L"-h";
    EXPECT_FALSE(noRoom->StartAppleToolBackup(m_window));
    EXPECT_EQ(WaitForDone(1).size(), 1u) << "nothing more is posted";
}

}  // namespace
