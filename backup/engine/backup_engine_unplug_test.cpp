// A device that goes while the engine works with it ends the engine's call, as a lost
// connection: unplugged inside the transfer of a file (its connection closed as usbmuxd
// closes it; the file cut off is not kept), or heard of as removed while its connection
// stays open and silent; a cancel ends it there as well.
#include "backup/engine/backup_engine.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

#include "device/tests/fakedevice/fake_backup_service.h"
#include "device/tests/fakedevice/fake_device_fixture.h"
#include "foundation/settings/window_messages.h"
#include "platform/testing/latch.h"

namespace {

namespace fs = std::filesystem;

const std::string kBigFile = "3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28";
constexpr size_t kBigFileBytes = 80000;  // three data frames: 32768, 32768 and 14464 bytes

class fake_device_unplug : public FakeDeviceFixture {
protected:
    void SetUp() override
    {
        FakeDeviceFixture::SetUp();
        m_root = m_folder + "/backups";
    }
    FakeBackupScript Script() const
    {
        FakeBackupScript script;
        script.udid = kFakeUdid;
        script.files = {{"Manifest.db", "manifest"}, {"Manifest.plist", "plist"}, {kBigFile, std::string(kBigFileBytes, 's')}};
        script.password = "sesame";
        return script;
    }
    int Backup()
    {
        bool willEncrypt = false;
        return m_engine.Backup(nullptr, m_root.c_str(), kFakeUdid, willEncrypt);
    }

    std::string m_root;
    CBackupEngine m_engine;
};

TEST_F(fake_device_unplug, UnpluggedInsideAFileTheBackupEndsAsALostConnection)
{
    struct Cut {
        const char* where;
        size_t sent;  // of the file's data, when the device goes
    };
    const Cut cuts[] = {
        {"at the start of the file", 0},
        {"in the middle of the file", 32768},
        {"at the end of the file, before its end mark", kBigFileBytes},
    };
    const fs::path received = fs::path(m_root) / kFakeUdid / "Snapshot" / kBigFile;
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.where);
        fs::remove(received);
        FakeBackupScript script = Script();
        auto plugged = std::make_shared<std::atomic<uint32_t>>(0);
        script.duringUpload = [this, plugged, cut](const std::string& path, size_t sent) {
            if (path != kBigFile || sent != cut.sent) return true;
            m_mux->Detach(*plugged);
            return false;
        };
        *plugged = PlugBackupDevice(*m_mux, script);
        const int result = Backup();
        EXPECT_LT(result, 0);
        EXPECT_NE(result, kBackupCancelled);
        EXPECT_EQ(m_engine.LastFailure(), kBackupFailureConnectionLost);
        EXPECT_FALSE(fs::exists(received)) << "a file without its end mark is removed";
    }
}

// The device says nothing and its connection stays open (usbmuxd has not closed it yet, or
// the device waits for its passcode): wherever the call waits, the device's removal heard
// ends it as a lost connection, and a cancel (the quit's) as cancelled, within a bounded wait.
TEST_F(fake_device_unplug, TheDevicesRemovalOrACancelEndsTheCallWhereverItWaits)
{
    // Far beyond the moment a call takes to end, far below the half minute a library
    // receive waits on a silent device.
    constexpr auto kEndDeadline = std::chrono::seconds(10);
    struct Wait {
        const char* where;
        bool switchOff;  // the call is the switch-off of encryption, else a backup
        std::function<void(FakeBackupScript&, std::function<bool()>)> place;
    };
    const Wait waits[] = {
        {"inside the transfer of a file", false,
         [](FakeBackupScript& script, std::function<bool()> goSilent) {
             script.duringUpload = [goSilent](const std::string& path, size_t sent) {
                 return path != kBigFile || sent != 32768 || goSilent();
             };
         }},
        {"for the device's next message", false,
         [](FakeBackupScript& script, std::function<bool()> goSilent) { script.afterUpload = [goSilent] { goSilent(); }; }},
        {"for the answer to the switch-off", true,
         [](FakeBackupScript& script, std::function<bool()> goSilent) { script.beforeSwitchOffAnswer = goSilent; }},
    };
    for (const Wait& wait : waits) {
        for (const bool removal : {true, false}) {
            SCOPED_TRACE(std::string(wait.where) + (removal ? ", the removal heard" : ", a cancel"));
            CBackupEngine engine;  // a run of its own: a cancel stays with it
            auto silent = std::make_shared<Latch>();
            auto released = std::make_shared<Latch>();
            auto plugged = std::make_shared<std::atomic<uint32_t>>(0);
            FakeBackupScript script = Script();
            script.encryption = std::make_shared<FakeBackupEncryption>(wait.switchOff);
            // The device is no longer listed, its connection stays open until the test is done.
            wait.place(script, [this, plugged, silent, released] {
                m_mux->AnnounceDetach(*plugged);
                silent->Open();
                released->Wait();
                return false;
            });
            *plugged = PlugBackupDevice(*m_mux, script);
            std::future<int> call = std::async(std::launch::async, [this, &engine, &wait] {
                bool willEncrypt = false;
                return wait.switchOff ? engine.DisableEncryption(L"sesame", kFakeUdid)
                                      : engine.Backup(nullptr, m_root.c_str(), kFakeUdid, willEncrypt);
            });
            while (!silent->Ready() && call.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            }
            ASSERT_TRUE(silent->Ready()) << "the call ended before the device went silent: " << call.get();
            if (removal) {
                engine.DeviceRemoved();
            } else {
                engine.Cancel();
            }
            const bool ended = call.wait_for(kEndDeadline) == std::future_status::ready;
            EXPECT_TRUE(ended) << "the call still waits";
            if (!ended) engine.DeviceRemoved();
            const int result = call.get();
            released->Open();
            if (removal) {
                EXPECT_LT(result, 0);
                EXPECT_NE(result, kBackupCancelled);
                EXPECT_EQ(engine.LastFailure(), kBackupFailureConnectionLost);
            } else {
                EXPECT_EQ(result, kBackupCancelled);
            }
            m_mux->CutConnections(*plugged);
        }
    }
}

}  // namespace
