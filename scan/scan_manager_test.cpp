/*
 * Drives the scan manager against a fake scan library loaded from disk, a fake message dispatcher,
 * and a fake owner and file parser, checking what reaches the library and what is posted back.
 * Each test builds a manager over the fixture's owner and calls Start, Pause, Resume or Stop. It
 * then waits for posts or for WaitScanEnd before reading the shared script record and the drained
 * messages. Posts drains every message posted so far, so each call sees only what arrived since
 * the previous one, and it collects progress payloads into progress as a side effect. Progress
 * thinning is tested by calling OnScanProgress directly.
 */
#include "scan/scan_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/settings/app_settings.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/process_values.h"
#include "foundation/startup/startup_sandbox.h"
#include "foundation/settings/window_messages.h"
#include "platform/winmsg_fake/fake_message_dispatcher.h"
#include "scan/data_type.h"
#include "foundation/text/format_arguments.h"
#include "scan/tests/fake_scan_library.h"

namespace {

using namespace std::chrono_literals;

// Hands the manager whatever window, type mask, parser and media store a test sets; selectedTypes
// starts as AllDataTypes.
class FakeOwner final : public IScanOwner {
public:
    HWND GetScanWindow() override { return window; }
    std::uint32_t GetSelectedTypes() override { return selectedTypes; }
    IFileParser* GetFileParser() override { return parser; }
    CMediaResultStore& GetMediaStore() override { return mediaStore; }

    HWND window = nullptr;
    std::uint32_t selectedTypes = AllDataTypes;
    IFileParser* parser = nullptr;
    CMediaResultStore mediaStore;
};

// A parser whose account list a test fills and whose FindWhatsAppDbs calls it counts; file lookups
// fail and the other lists are null.
class FakeAccounts final : public IFileParser {
public:
    void AddAccount(const char* nickname, const char* alias)
    {
        auto* account = new WxAccountRecord;
        account->nickname.Assign(nickname);
        account->alias.Assign(alias);
        // Indices start at 7 and rise by one, so an account kept with index 0 shows that the
        // manager renumbered it.
        account->index = static_cast<int>(accounts.count) + 7;
        accounts.Append(account);
    }
    bool GetFilePath(std::uint32_t, const char*, char*) override { return false; }
    FileList* GetFileList(std::uint32_t) override { return nullptr; }
    WxAccountList* FindWeChatAccounts() override { return &accounts; }
    WxAccountList* GetWeChatAccounts() override { return &accounts; }
    WhatsAppDbList* FindWhatsAppDbs() override
    {
        ++whatsAppSearches;
        return nullptr;
    }
    WhatsAppDbList* GetWhatsAppDbs() override { return nullptr; }
    StringList* GetReminderStoreFiles() override { return nullptr; }

    WxAccountList accounts;
    int whatsAppSearches = 0;
};

// A program folder with language texts and settings, a fake main window, and the bridge
// over the fake library.
class ScanManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // wxScan is empty here unless a subclass sets it before calling this SetUp, as
        // ChosenAccountTest does.
        sandbox.WriteProgramFile("Config.ini", "[Config]\nWxScan=" + wxScan + "\n");
        ASSERT_TRUE(sandbox.WriteLanguageFile(
            "en.dat",
            {{L"ScanProgress1", L"Scanning %s %.1f%% (%d of %d)"},
             {L"ScanProgress2", L"Reading %s %.1f%%"},
             {L"DataTypeSms", L"Messages"},
             {L"DataTypeMemo", L"Notes"},
             {L"Media", L"Media"},
             {L"WxAccount", L"WeChat of %s"}},
            {{L"ScanTypeSkipped", L"%s could not be read"}}));
        sandbox.Run();
        // Device and backup settings the scan hands on; the first test expects major version 12
        // taken from "12.4", and these paths and extensions unchanged.
        theDeviceVersion = L"12.4";
        theBackupRoot = L"/backups/";
        theBackupFolder = L"/backups/0123abcd/";
        GraphicExtList = L"*.jpg;*.heic;";
        owner.window = dispatcher.CreateWindow();
        ASSERT_TRUE(fakeLibrary.Open(FAKE_SCAN_LIBRARY_PATH)) << fakeLibrary.Error();
        // The exported function returns the fake library's script record, through which tests set
        // what a scan does and read what it received; Reset gives each test its defaults.
        script = reinterpret_cast<FakeScanScript* (*)()>(fakeLibrary.Symbol("FakeScanLibraryScript"))();
        script->Reset();
    }
    void TearDown() override
    {
        // Progress posts carry their info in wParam; any payload a test left unread is taken here.
        for (const auto& post : dispatcher.TakePosted()) {
            if (post.msg == WM_SCAN_PROGRESS) TakePayload<ScanProgressInfo>(post.wParam);
        }
    }

    // Drains every posted message: progress infos go into progress whatever msg is, and only
    // messages of type msg are returned, so a later call sees only newer posts.
    std::vector<RecordedMessage> Posts(UINT msg)
    {
        std::vector<RecordedMessage> posts;
        for (const auto& post : dispatcher.TakePosted()) {
            if (post.msg == WM_SCAN_PROGRESS) {
                const auto info = TakePayload<ScanProgressInfo>(post.wParam);
                progress.push_back(*info);
            }
            if (post.msg == msg) posts.push_back(post);
        }
        return posts;
    }

    std::string wxScan;
    StartupSandbox sandbox;
    FakeMessageDispatcher dispatcher;
    ScopedMessageDispatcher scopedDispatcher{dispatcher};
    FakeOwner owner;
    DynamicLibrary fakeLibrary;  // the module the bridge loads too; its script lives as long
    FakeScanScript* script = nullptr;
    std::vector<ScanProgressInfo> progress;
};

// Expects three WM_SCAN_DATA posts: the first carries the photo chain's head record, and the last
// has type 0 and closes the scan.
TEST_F(ScanManagerTest, RunsTheLibraryWithTheBackupAndPostsItsChains)
{
    sandbox.WriteUserFile("cd.dat", "[Config]\nFilterRepeat=2\n");
    MediaRecord media[2] = {};
    media[0].next = &media[1];
    script->chainType = DataTypePhoto;
    script->chainRecord = &media[0];
    script->chainCount = 2;
    FakeAccounts parser;
    owner.parser = &parser;
    owner.selectedTypes = DataTypePhoto | DataTypeWaChat;
    CScanManager manager(&owner, FAKE_SCAN_LIBRARY_PATH);
    ASSERT_TRUE(manager.IsLibraryLoaded());
    manager.Start();
    ASSERT_TRUE(dispatcher.WaitForPosts(5, 5s));
    manager.WaitScanEnd();

    EXPECT_EQ(script->typeMask, DataTypePhoto | DataTypeWaChat);
    EXPECT_EQ(script->backupRoot, "/backups/");
    EXPECT_EQ(script->backupFolder, "/backups/0123abcd/");
    EXPECT_EQ(script->iosMajorVersion, 12);
    EXPECT_EQ(script->graphic, "*.jpg;*.heic;");
    EXPECT_EQ(script->fileParser, static_cast<void*>(static_cast<IFileParser*>(&parser)));
    EXPECT_EQ(script->filterRepeat, 1);  // "FilterRepeat" 2 in the remote settings
    // DataTypeWaChat in the mask makes the manager call FindWhatsAppDbs exactly once.
    EXPECT_EQ(parser.whatsAppSearches, 1);
    const auto chains = Posts(WM_SCAN_DATA);
    ASSERT_EQ(chains.size(), 3u);
    EXPECT_EQ(chains[0].wParam, DataTypePhoto);
    EXPECT_EQ(chains[0].lParam, reinterpret_cast<LPARAM>(&media[0]));
    EXPECT_EQ(chains[2].wParam, 0u);
    EXPECT_EQ(owner.mediaStore.Count(DataTypePhoto), 4u);  // both chains filed before their post
}

TEST_F(ScanManagerTest, ProgressIsThinnedToWholePermilles)
{
    CScanManager manager(&owner, FAKE_SCAN_LIBRARY_PATH);
    // Each call reports current of 3000 in both count pairs; the expected posts are at current 0,
    // 1 and 3, and at 3 permille reaches 1 (3 × 1000 / 3000) and the text shows 0.1%.
    for (int current : {0, 1, 2, 3, 4}) manager.OnScanProgress(DataTypeSms, 1, current, 3000, current, 3000, -1);
    Posts(WM_SCAN_PROGRESS);
    ASSERT_EQ(progress.size(), 3u);  // current 0, 1 and 3
    EXPECT_EQ(progress[0].permille, 0);
    EXPECT_EQ(progress[1].permille, 0);
    EXPECT_EQ(progress[2].permille, 1);
    EXPECT_EQ(progress[2].text, L"Scanning Messages 0.1% (3 of 3000)");

    progress.clear();
    // The call with total 0 posts nothing. Type 0 in phase 3 takes the ScanProgress2 text with the
    // Media name. Account 4 is absent, so the name is empty and two spaces remain; 500 of 1000
    // gives permille 500, and the last count pair prints as (0 of 0).
    manager.OnScanProgress(DataTypeSms, 1, 5, 0, 0, 0, -1);  // total 0, last value not 0
    manager.OnScanProgress(0, 3, 0, 0, 0, 0, -1);
    manager.OnScanProgress(DataTypeWxChat, 1, 500, 1000, 0, 0, 4);  // no account 4
    Posts(WM_SCAN_PROGRESS);
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0].text, L"Reading Media 0.0%");
    EXPECT_EQ(progress[1].permille, 500);
    EXPECT_EQ(progress[1].text, L"Scanning WeChat of  50.0% (0 of 0)");
}

// A type whose database was skipped is posted whatever the progress so far, with its
// type, its reason and the "Message" text; the progress that follows is thinned as before.
TEST_F(ScanManagerTest, SkippedTypesAreAlwaysPosted)
{
    CScanManager manager(&owner, FAKE_SCAN_LIBRARY_PATH);
    // 2 of 4 gives permille 500, posted as a new value.
    manager.OnScanProgress(DataTypeSms, 1, 2, 4, 2, 4, -1);
    // The skipped post keeps the permille of 500 reached before, and takes its text from
    // ScanTypeSkipped with the type's name.
    manager.OnScanProgress(DataTypeMemo, kScanPhaseSkipped, 0, 0, kScanSkipRefused, 0, -1);
    manager.OnScanProgress(DataTypeSms, 1, 2, 4, 2, 4, -1);  // no new permille
    Posts(WM_SCAN_PROGRESS);
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0].skippedType, 0u);
    EXPECT_EQ(progress[1].skippedType, static_cast<std::uint32_t>(DataTypeMemo));
    EXPECT_EQ(progress[1].skipReason, kScanSkipRefused);
    EXPECT_EQ(progress[1].permille, 500);
    EXPECT_EQ(progress[1].text, L"Notes could not be read");
}

// With no type selected, Start never reaches the library and nothing is posted as data.
TEST_F(ScanManagerTest, MaskZeroNeverCallsTheLibrary)
{
    owner.selectedTypes = 0;
    CScanManager manager(&owner, FAKE_SCAN_LIBRARY_PATH);
    manager.Start();
    manager.WaitScanEnd();
    EXPECT_EQ(script->startCount, 0);
    EXPECT_TRUE(Posts(WM_SCAN_DATA).empty());
}

TEST_F(ScanManagerTest, WithoutTheLibraryNothingRuns)
{
    // The script is read through the fixture's own handle on the fake library, so it can show that
    // the manager never reached it.
    CScanManager manager(&owner, sandbox.ProgramDir() + "/missing.so");
    EXPECT_FALSE(manager.IsLibraryLoaded());
    manager.Start();
    manager.Stop(0);
    manager.WaitScanEnd();
    EXPECT_EQ(script->startCount, 0);
    EXPECT_TRUE(script->stopModes.empty());
}

TEST_F(ScanManagerTest, PauseBlocksTheLibraryUntilResume)
{
    // allowedChains limits the chains the script hands over; raising it while paused shows that
    // the pause, not the limit, holds the scan back.
    script->allowedChains = 1;
    CScanManager manager(&owner, FAKE_SCAN_LIBRARY_PATH);
    manager.Start();
    ASSERT_TRUE(dispatcher.WaitForPosts(2, 5s));  // progress and the first chain
    manager.Pause();
    script->allowedChains = 3;
    std::this_thread::sleep_for(100ms);
    // This drains the first chain, so the three later posts are the two remaining chains and the
    // closing type-0 post.
    EXPECT_EQ(Posts(WM_SCAN_DATA).size(), 1u);
    manager.Resume();
    manager.WaitScanEnd();
    const auto rest = Posts(WM_SCAN_DATA);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest.back().wParam, 0u);
    EXPECT_TRUE(script->stopModes.empty());
}

TEST_F(ScanManagerTest, StopReleasesAPausedScan)
{
    script->allowedChains = 1;
    CScanManager manager(&owner, FAKE_SCAN_LIBRARY_PATH);
    manager.Start();
    ASSERT_TRUE(dispatcher.WaitForPosts(2, 5s));
    manager.Pause();
    script->allowedChains = 3;
    std::this_thread::sleep_for(50ms);
    manager.Stop(0);
    manager.WaitScanEnd();
    EXPECT_EQ(script->stopModes, std::vector<int>{0});
    const auto chains = Posts(WM_SCAN_DATA);
    // Stop may land before or after one more chain, so two or three posts are expected, the last
    // one closing with type 0.
    ASSERT_GE(chains.size(), 2u);
    EXPECT_LT(chains.size(), 4u);
    EXPECT_EQ(chains.back().wParam, 0u);
}

class ChosenAccountTest : public ScanManagerTest {
protected:
    void SetUp() override
    {
        // Set before the base SetUp so that Config.ini carries the choice; its case differs from
        // the alias it must match.
        wxScan = "DAVE_W";
        ScanManagerTest::SetUp();
    }
};

TEST_F(ChosenAccountTest, KeepsOnlyTheChosenAccountOnce)
{
    FakeAccounts parser;
    parser.AddAccount("Anna", "anna_k");
    parser.AddAccount("Dave", "dave_w");
    parser.AddAccount("Eve", "");
    owner.parser = &parser;
    owner.selectedTypes = DataTypeWxChat;
    CScanManager manager(&owner, FAKE_SCAN_LIBRARY_PATH);
    manager.Start();
    ASSERT_TRUE(dispatcher.WaitForPosts(1, 5s));
    // Polls for up to about 500 ms until the library reports a start, then checks the filtered
    // accounts.
    for (int i = 0; i < 500 && script->startCount == 0; ++i) std::this_thread::sleep_for(1ms);
    // Only the matching account remains, alone in the parser's list and renumbered from 8 to 0.
    ASSERT_EQ(manager.scanAccounts.size(), 1u);
    EXPECT_EQ(manager.accountNames, std::vector<std::wstring>{L"Dave"});
    EXPECT_EQ(parser.accounts.count, 1u);
    EXPECT_EQ(parser.accounts.first, parser.accounts.last);
    EXPECT_EQ(parser.accounts.first->index, 0);
    EXPECT_EQ(GetWxScanAccount(false), L"");  // the choice applies to one scan
    manager.WaitScanEnd();
    EXPECT_TRUE(manager.scanAccounts.empty());

    // the next scan keeps the one account with its index
    manager.Start();
    manager.WaitScanEnd();
    EXPECT_EQ(parser.accounts.count, 1u);
}

}  // namespace
