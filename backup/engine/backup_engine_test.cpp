// The backup engine against the fake device: whole backups, the device's refusals and
// errors, a cancel and an unplug in the middle, and switching encryption off.
#include "backup/engine/backup_engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "backup/engine/backup_status.h"
#include "backup/local/backup_date.h"
#include "backup/local/local_backup_info.h"
#include "foundation/settings/window_messages.h"
#include "device/tests/fakedevice/fake_backup_service.h"
#include "device/tests/fakedevice/fake_device_fixture.h"
#include "platform/testing/latch.h"
#include "platform/testing/moved_clock.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

namespace {

namespace fs = std::filesystem;

class ProgressRecorder final : public IBackupProgress {
public:
    ProgressRecorder() = default;
    virtual ~ProgressRecorder() = default;
    void OnBackupFinished() override {}
    void OnBackupProgress(float percent, int phase) override
    {
        std::lock_guard lock(m_mutex);
        m_reports.emplace_back(phase, percent);
    }
    std::vector<std::pair<int, float>> Reports()
    {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, float>> m_reports;
};

class fake_device_backup : public FakeDeviceFixture {
protected:
    void SetUp() override
    {
        FakeDeviceFixture::SetUp();
        m_root = m_folder + "/backups";
        m_engine.SetProgressSink(&m_progress);
    }
    FakeBackupScript Script()
    {
        FakeBackupScript script;
        script.udid = kFakeUdid;
        script.files = {{"Manifest.db", "manifest"},
                        {"Manifest.plist", "plist"},
                        {"3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28", std::string(80000, 's')}};
        script.password = "sesame";
        return script;
    }
    uint32_t PlugWith(FakeBackupScript script, FakeDeviceProfile profile)
    {
        AddFakeBackupServices(profile, std::move(script));
        auto device = std::make_shared<FakeDevice>(std::move(profile));
        return m_mux->AttachTrusted(device);
    }
    uint32_t PlugWith(FakeBackupScript script) { return PlugWith(std::move(script), StandardFakeDeviceProfile(kFakeUdid)); }
    int Backup(bool& willEncrypt, const std::string& udid = kFakeUdid)
    {
        return m_engine.Backup(nullptr, m_root.c_str(), udid, willEncrypt);
    }

    std::string m_root;
    ProgressRecorder m_progress;
    // Its clock stands still: no call here ends for the bound, however slow the machine.
    CBackupEngine m_engine{kNoAnswerBound, std::make_shared<MovedClock>()};
};

TEST_F(fake_device_backup, FirstBackupAndASecondIntoTheSameFolderFinish)
{
    FakeBackupScript script = Script();
    PlugWith(script);
    bool willEncrypt = false;
    ASSERT_EQ(Backup(willEncrypt), 0);
    EXPECT_FALSE(willEncrypt);
    const fs::path device = fs::path(m_root) / kFakeUdid;
    for (const auto& [path, data] : script.files) EXPECT_TRUE(ScopedTempFolder::Read(device / path) == data) << path;
    EXPECT_TRUE(IsSnapshotFinished(m_root, kFakeUdid, "finished"));
    EXPECT_FALSE(fs::exists(device / "Snapshot"));
    const std::string info = ScopedTempFolder::Read(device / "Info.plist");
    EXPECT_NE(info.find("<key>Target Identifier</key>"), std::string::npos);
    EXPECT_NE(info.find("F2LXYZ12ABCD"), std::string::npos);

    const auto reports = m_progress.Reports();
    ASSERT_GE(reports.size(), 5u);
    for (int step = 0; step < 5; ++step) EXPECT_EQ(reports[step], std::make_pair(0, float(step + 1)));
    EXPECT_TRUE(std::find(reports.begin(), reports.end(), std::make_pair(2, 100.0f)) != reports.end());

    EXPECT_EQ(Backup(willEncrypt), 0);  // the device is still there: a second backup
    EXPECT_TRUE(ScopedTempFolder::Read(device / "Manifest.db") == "manifest");
}

TEST_F(fake_device_backup, RefusalsAndDeviceErrors)
{
    bool willEncrypt = false;
    EXPECT_EQ(Backup(willEncrypt), -1);  // no device
    EXPECT_EQ(m_engine.LastFailure(), kBackupFailureConnectionLost);

    FakeDeviceProfile encrypting = StandardFakeDeviceProfile(kFakeUdid);
    encrypting.SetValue("com.apple.mobile.backup", "WillEncrypt", plist_new_bool(1));
    const uint32_t first = PlugWith(Script(), std::move(encrypting));
    EXPECT_EQ(Backup(willEncrypt), 0);
    EXPECT_TRUE(willEncrypt);
    EXPECT_FALSE(fs::exists(fs::path(m_root) / kFakeUdid / "Info.plist"));

    FakeDeviceProfile second = StandardFakeDeviceProfile(std::string(40, 'e'));
    const uint32_t other = m_mux->Attach(std::make_shared<FakeDevice>(std::move(second)));
    EXPECT_EQ(Backup(willEncrypt, ""), 2) << "a call that names no device, with two connected";
    m_mux->Detach(other);
    m_mux->Detach(first);

    FakeBackupScript full = Script();
    full.errorCode = 105;
    full.errorDescription = "Not enough free disk space on target (1000 < 5000000 + 2000000)";
    PlugWith(full);
    EXPECT_EQ(Backup(willEncrypt), kBackupNoSpace);
    EXPECT_EQ(m_engine.RequiredSizeMb(), 7u);
    EXPECT_EQ(m_engine.LastFailure(), kBackupFailureDeviceRefused);
}

// Over an earlier finished backup, whose "Status.plist" still says "finished": a cancel or
// an unplug after the upload leaves files in "Snapshot" and is no backup; the unplug is a
// lost connection.
TEST_F(fake_device_backup, CancelOrUnplugMidwayIsNeverDone)
{
    bool willEncrypt = false;
    const uint32_t finished = PlugWith(Script());
    ASSERT_EQ(Backup(willEncrypt), 0);
    m_mux->Detach(finished);
    ASSERT_TRUE(IsSnapshotFinished(m_root, kFakeUdid, "finished"));

    // A cancel is its run's: that run's engine.
    CBackupEngine cancelledRun;
    FakeBackupScript cancelled = Script();
    cancelled.afterUpload = [&cancelledRun] { cancelledRun.Cancel(); };
    const uint32_t first = PlugWith(cancelled);
    EXPECT_EQ(cancelledRun.Backup(nullptr, m_root.c_str(), kFakeUdid, willEncrypt), kBackupCancelled);
    m_mux->Detach(first);

    FakeBackupScript unplugged = Script();
    uint32_t id = 0;
    unplugged.afterUpload = [this, &id] { m_mux->Detach(id); };
    id = PlugWith(unplugged);
    const int result = Backup(willEncrypt);
    EXPECT_LT(result, 0);
    EXPECT_NE(result, kBackupCancelled);
    EXPECT_EQ(m_engine.LastFailure(), kBackupFailureConnectionLost);
    EXPECT_TRUE(fs::exists(fs::path(m_root) / kFakeUdid / "Snapshot"));
    EXPECT_TRUE(IsSnapshotFinished(m_root, kFakeUdid, "finished")) << "the earlier backup's list stays";

    // The device comes back: a whole backup is done again.
    PlugWith(Script());
    EXPECT_EQ(Backup(willEncrypt), 0);
    EXPECT_FALSE(fs::exists(fs::path(m_root) / kFakeUdid / "Snapshot"));
}

// The backup list's date is the Info.plist's: attempts that end without a backup (refused
// by the device, cut off by an unplug) leave the one of the backup the folder holds.
TEST_F(fake_device_backup, OnlyACompleteBackupDatesTheFolder)
{
    bool willEncrypt = false;
    const uint32_t complete = PlugWith(Script());
    ASSERT_EQ(Backup(willEncrypt), 0);
    m_mux->Detach(complete);
    const fs::path device = fs::path(m_root) / kFakeUdid;
    // Made a while ago: its date set back a day, so that a rewrite within the second shows.
    {
        const std::string xml = ScopedTempFolder::Read(device / "Info.plist");
        plist_t info = nullptr;
        plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &info);
        ASSERT_NE(info, nullptr);
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(plist_dict_get_item(info, "Last Backup Date"), &seconds, &microseconds);
        plist_dict_set_item(info, "Last Backup Date", plist_new_date(seconds - 86400, 0));
        char* out = nullptr;
        uint32_t length = 0;
        plist_to_xml(info, &out, &length);
        std::ofstream(device / "Info.plist", std::ios::binary | std::ios::trunc).write(out, length);
        std::free(out);
        plist_free(info);
    }
    auto listedDate = [&] { return LocalBackupInfo(Utf8ToWide(m_root), Utf8ToWide(kFakeUdid)).backupDate; };
    const std::string first = listedDate();
    ASSERT_FALSE(first.empty());

    FakeBackupScript refused = Script();
    refused.errorCode = 105;
    refused.errorDescription = "Not enough free disk space on target (1000 < 5000000 + 2000000)";
    const uint32_t refusing = PlugWith(refused);
    EXPECT_EQ(Backup(willEncrypt), kBackupNoSpace);
    m_mux->Detach(refusing);
    EXPECT_EQ(listedDate(), first) << "refused";

    FakeBackupScript unplugged = Script();
    uint32_t id = 0;
    unplugged.afterUpload = [this, &id] { m_mux->Detach(id); };
    id = PlugWith(unplugged);
    EXPECT_LT(Backup(willEncrypt), 0);
    EXPECT_EQ(listedDate(), first) << "unplugged";
    EXPECT_TRUE(IsSnapshotFinished(m_root, kFakeUdid, "finished"));

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(device))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Info.plist", "Manifest.db", "Manifest.plist", "Status.plist"}))
        << "nothing of the attempts beside the backup's own files";

    PlugWith(Script());
    ASSERT_EQ(Backup(willEncrypt), 0);
    EXPECT_NE(listedDate(), first) << "a complete backup dates the folder anew";
}

TEST_F(fake_device_backup, SwitchingEncryptionOffNeedsTheRightPasswordAndOnTakesIt)
{
    FakeBackupScript script = Script();
    script.encryption = std::make_shared<FakeBackupEncryption>(true);
    bool encrypting = false;
    EXPECT_EQ(m_engine.ReadEncryption(kFakeUdid, encrypting), -1) << "no device";
    EXPECT_EQ(m_engine.EnableEncryption(L"sesame", kFakeUdid), -1) << "no device";
    EXPECT_EQ(m_engine.LastFailure(), kBackupFailureConnectionLost);
    PlugWith(script);
    EXPECT_EQ(m_engine.ReadEncryption(kFakeUdid, encrypting), 0);
    EXPECT_TRUE(encrypting);
    EXPECT_EQ(m_engine.DisableEncryption(L"wrong", kFakeUdid), kBackupWrongPassword);
    EXPECT_EQ(m_engine.LastFailure(), kBackupFailureDeviceRefused);
    EXPECT_TRUE(script.encryption->IsOn());
    EXPECT_EQ(m_engine.DisableEncryption(L"sesame", kFakeUdid), 0);
    EXPECT_FALSE(script.encryption->IsOn());
    EXPECT_EQ(m_engine.ReadEncryption(kFakeUdid, encrypting), 0);
    EXPECT_FALSE(encrypting);
    // Only the device it was switched off on takes the password.
    EXPECT_EQ(m_engine.ReadEncryption(std::string(40, 'e'), encrypting), -1);
    EXPECT_EQ(m_engine.EnableEncryption(L"sesame", std::string(40, 'e')), -1);
    EXPECT_EQ(m_engine.EnableEncryption(L"sesame", kFakeUdid), 0);
    EXPECT_EQ(script.encryption->Changes(), (std::vector<std::string>{"off", "on:sesame"}));
    // On already: the device says so, nothing is sent, and it keeps its password.
    EXPECT_EQ(m_engine.EnableEncryption(L"another", kFakeUdid), kBackupEncryptionWasOn);
    EXPECT_EQ(script.encryption->Changes(), (std::vector<std::string>{"off", "on:sesame"}));
}

// Each call opens the device it names, whatever else is connected, and no other: a password
// never goes to another device. Only a call that names none answers the count.
TEST_F(fake_device_backup, EachCallOpensOnlyTheDeviceItNames)
{
    const std::string other(40, 'e');
    auto encrypting = std::make_shared<FakeBackupEncryption>(true);
    auto plain = std::make_shared<FakeBackupEncryption>(false);
    for (const auto& [udid, encryption] : {std::pair{kFakeUdid, encrypting}, std::pair{other, plain}}) {
        FakeBackupScript script = Script();
        script.udid = udid;
        script.encryption = encryption;
        PlugWith(script, StandardFakeDeviceProfile(udid));
    }
    struct Case {
        const char* what;
        std::function<int(CBackupEngine&, const std::string& root)> call;
        int result;
        std::vector<std::string> encryptingSwitches;  // of the device that encrypts
        std::vector<std::string> plainSwitches;       // of the other
        const std::string* backedUp;                  // the device whose backup is made, if any
    };
    const std::string absent(40, 'a');
    const Case cases[] = {
        {"a backup of the device that encrypts, which refuses a plain one",
         [](CBackupEngine& engine, const std::string& root) {
             bool will = false;
             return engine.Backup(nullptr, root.c_str(), kFakeUdid, will) == 0 && will ? 0 : -1;
         },
         0, {}, {}, nullptr},
        {"a backup of the other",
         [&other](CBackupEngine& engine, const std::string& root) {
             bool will = false;
             return engine.Backup(nullptr, root.c_str(), other, will);
         },
         0, {}, {}, &other},
        {"a backup naming no device",
         [](CBackupEngine& engine, const std::string& root) {
             bool will = false;
             return engine.Backup(nullptr, root.c_str(), "", will);
         },
         2, {}, {}, nullptr},
        {"a switch-off of the device that encrypts",
         [](CBackupEngine& engine, const std::string&) { return engine.DisableEncryption(L"sesame", kFakeUdid); }, 0,
         {"off"}, {}, nullptr},
        {"a switch-off of a device not connected",
         [&absent](CBackupEngine& engine, const std::string&) { return engine.DisableEncryption(L"sesame", absent); },
         -1, {}, {}, nullptr},
        {"a switch-off naming no device",
         [](CBackupEngine& engine, const std::string&) { return engine.DisableEncryption(L"sesame", ""); }, 2, {}, {},
         nullptr},
        {"a switch-on of the other",
         [&other](CBackupEngine& engine, const std::string&) { return engine.EnableEncryption(L"sesame", other); }, 0,
         {}, {"on:sesame"}, nullptr},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        encrypting->Reset(true);
        plain->Reset(false);
        const std::string root = m_folder + "/row" + std::to_string(row++);
        CBackupEngine engine;
        EXPECT_EQ(c.call(engine, root), c.result);
        if (c.result == -1) {
            EXPECT_EQ(engine.LastFailure(), kBackupFailureConnectionLost);
        }
        EXPECT_EQ(encrypting->Changes(), c.encryptingSwitches);
        EXPECT_EQ(plain->Changes(), c.plainSwitches);
        for (const std::string* udid : {&kFakeUdid, &other}) {
            EXPECT_EQ(IsSnapshotFinished(root, *udid, "finished"), udid == c.backedUp) << *udid;
        }
    }
}

// The device's cancel request ends the call of the engine whose session it came in, and not
// the call of another engine beside it (a backup of another device).
TEST_F(fake_device_backup, ADevicesCancelRequestEndsItsOwnEnginesCallOnly)
{
    auto ownEnded = std::make_shared<Latch>();
    auto otherWaits = std::make_shared<Latch>();
    FakeBackupScript cancelling = Script();
    // Silent after its files: only the cancel request ends the call.
    cancelling.afterUpload = [ownEnded] { ownEnded->Wait(); };
    FakeDeviceProfile profile = StandardFakeDeviceProfile(kFakeUdid);
    AddFakeBackupServices(profile, cancelling);
    profile.services["com.apple.mobile.notification_proxy"] =
        FakeNotificationProxy({"com.apple.itunes-client.syncCancelRequest"});
    m_mux->AttachTrusted(std::make_shared<FakeDevice>(std::move(profile)));
    const std::string other(40, 'e');
    FakeBackupScript going = Script();
    going.udid = other;
    going.afterUpload = [otherWaits, ownEnded] {
        otherWaits->Open();
        ownEnded->Wait();
    };
    PlugWith(going, StandardFakeDeviceProfile(other));

    const std::string otherRoot = m_folder + "/other";
    CBackupEngine otherEngine(kNoAnswerBound, std::make_shared<MovedClock>());
    std::future<int> otherBackup = std::async(std::launch::async, [&] {
        bool willEncrypt = false;
        return otherEngine.Backup(nullptr, otherRoot.c_str(), other, willEncrypt);
    });
    while (!otherWaits->Ready() && otherBackup.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    }
    ASSERT_TRUE(otherWaits->Ready()) << "the other backup ended early: " << otherBackup.get();
    bool willEncrypt = false;
    EXPECT_EQ(Backup(willEncrypt), kBackupCancelled);
    ownEnded->Open();
    EXPECT_EQ(otherBackup.get(), 0);
    EXPECT_TRUE(IsSnapshotFinished(otherRoot, other, "finished"));
}

// The computer's own work between two of the device's messages is no silence of the device.
// A backup cut off earlier left many files in "Snapshot"; the disk takes a moment for each file
// removed, far beyond the bound in all, while the device answers every request at once. The
// backup ends whole, not as a device that does not answer.
TEST_F(fake_device_backup, TheComputersOwnWorkOnASlowDiskIsNoSilence)
{
    using namespace std::chrono_literals;
    constexpr auto kBound = 400ms;
    static constexpr auto kPerFileRemoved = 1ms;
    constexpr int kLeftovers = 1000;
    const auto clock = std::make_shared<MovedClock>();
    CBackupEngine engine(kBound, clock);
    auto removed = std::make_shared<std::atomic<int>>(0);
    engine.SetRemovalHook([clock, removed](const std::string& path) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
            clock->Move(kPerFileRemoved);
            ++*removed;
        }
        // Time for a watch that counted this work to see it.
        std::this_thread::sleep_for(20ms);
    });
    const fs::path leftovers = fs::path(m_root) / kFakeUdid / "Snapshot" / "3d";
    fs::create_directories(leftovers);
    for (int i = 0; i < kLeftovers; ++i) std::ofstream(leftovers / std::to_string(i)) << i;
    FakeBackupScript script = Script();
    PlugWith(script);
    bool willEncrypt = false;
    EXPECT_EQ(engine.Backup(nullptr, m_root.c_str(), kFakeUdid, willEncrypt), 0);
    EXPECT_NE(engine.LastFailure(), kBackupFailureNoAnswer);
    EXPECT_GT(removed->load() * kPerFileRemoved, kBound) << "the disk was not slow beyond the bound";
    const fs::path device = fs::path(m_root) / kFakeUdid;
    EXPECT_TRUE(IsSnapshotFinished(m_root, kFakeUdid, "finished"));
    EXPECT_FALSE(fs::exists(device / "Snapshot"));
    for (const auto& [path, data] : script.files) EXPECT_TRUE(ScopedTempFolder::Read(device / path) == data) << path;
}

}  // namespace
