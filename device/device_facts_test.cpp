// QueryDeviceFacts end to end against the fake device, and the used-size rescale.
#include "device/device_facts.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>

#include "device/tests/fakedevice/fake_device_fixture.h"
#include "device/tests/fakedevice/fake_message_break.h"
#include "foundation/diagnostics/log.h"
#include "platform/idevice/connect_scope.h"
#include "platform/idevice/held_connections.h"
#include "platform/idevice/silence_watch.h"
#include "platform/testing/moved_clock.h"
#include "platform/text/utf.h"

namespace {

TEST(RescaleUsedSize, DecimalUnitsBecomeBinaryOnes)
{
    const struct {
        uint64_t used;
        uint64_t shown;
    } cases[] = {
        {0, 0},
        {1000, 1000},
        {1001, 1025},
        {1000000, 1024000},
        {1000000001, 1073741824},
        {3000000000, 3221225472},
        {64000000000, 68719476736},
    };
    for (const auto& test : cases) EXPECT_EQ(RescaleUsedSize(test.used), test.shown) << test.used;
}

// 25 characters, the identifier form of devices since 2018.
const std::string kShortUdid = "00008030-001A2B3C4D5E6F7A";

class fake_device_facts : public FakeDeviceFixture {
protected:
    void SetUp() override
    {
        FakeDeviceFixture::SetUp();
        m_logPath = m_folder + "/run.dat";
        SetLogFilePath(Utf8ToWide(m_logPath));
    }
    void TearDown() override
    {
        SetLogFilePath(L"");
        FakeDeviceFixture::TearDown();
    }
    std::string LogText() const
    {
        std::ifstream in(m_logPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    DeviceFactsPtr Query(int& code)
    {
        code = 12345;
        return DeviceFactsPtr(QueryDeviceFacts(code));
    }
    std::string m_logPath;
};

TEST_F(fake_device_facts, TrustedDeviceGivesItsValuesAndRescaledUsedSize)
{
    Plug(StandardFakeDeviceProfile(kFakeUdid), true);
    int code;
    DeviceFactsPtr facts = Query(code);
    ASSERT_TRUE(facts);
    EXPECT_EQ(code, kDeviceFactsOk);
    EXPECT_STREQ(facts->uniqueDeviceId, kFakeUdid.c_str());
    EXPECT_STREQ(facts->deviceName, "Test iPhone");
    EXPECT_STREQ(facts->productType, "iPhone12,1");
    EXPECT_STREQ(facts->serialNumber, "F2LXYZ12ABCD");
    EXPECT_STREQ(facts->productVersion, "14.2");
    EXPECT_EQ(facts->usedBytes, 3221225472u);  // 64 GB capacity, 61 GB free
    EXPECT_NE(LogText().find("[Device]:size=3221225472\r\n"), std::string::npos);
}

TEST_F(fake_device_facts, MissingValuesAreEmptyTexts)
{
    FakeDeviceProfile profile = StandardFakeDeviceProfile(kFakeUdid);
    profile.RemoveValue("DeviceName");
    profile.SetValue("com.apple.disk_usage", "TotalDataAvailable", plist_new_uint(64000000000ULL));
    Plug(std::move(profile), true);
    int code;
    DeviceFactsPtr facts = Query(code);
    ASSERT_TRUE(facts);
    EXPECT_STREQ(facts->deviceName, "");
    EXPECT_STREQ(facts->productType, "iPhone12,1");
    EXPECT_EQ(facts->usedBytes, 0u);  // nothing used: no size and no log line
    EXPECT_EQ(LogText().find("[Device]"), std::string::npos);
}

TEST_F(fake_device_facts, WithoutUniqueDeviceIdNothingElseIsRead)
{
    FakeDeviceProfile profile = StandardFakeDeviceProfile(kFakeUdid);
    profile.RemoveValue("UniqueDeviceID");
    Plug(std::move(profile), true);
    int code;
    DeviceFactsPtr facts = Query(code);
    ASSERT_TRUE(facts);
    for (const char* text : {facts->uniqueDeviceId, facts->deviceName, facts->productType, facts->serialNumber,
                             facts->productVersion})
        EXPECT_STREQ(text, "");
    EXPECT_EQ(facts->usedBytes, 0u);
}

TEST_F(fake_device_facts, NoDeviceOrTwoDevicesGiveNothing)
{
    int code;
    EXPECT_FALSE(Query(code));
    EXPECT_EQ(code, kDeviceFactsOk);
    Plug(StandardFakeDeviceProfile(kFakeUdid), true);
    Plug(StandardFakeDeviceProfile(kShortUdid), true);
    EXPECT_FALSE(Query(code));
    EXPECT_EQ(code, kDeviceFactsOk);
}

// A device's arrival is read with its connections held and shut once it has answered nothing
// for the bound, on a clock the test moves.
class fake_device_facts_silence : public fake_device_facts {
protected:
    static constexpr auto kBound = std::chrono::milliseconds(600);

    // The read, on a thread of its own; its code goes to code.
    std::future<DeviceFactsPtr> StartQuery(int& code)
    {
        return std::async(std::launch::async, [this, &code] {
            const CConnectScope scope(&m_connections);
            m_silence.Begin();
            DeviceFactsPtr facts(QueryDeviceFacts(code, &m_silence));
            m_silence.End();
            return facts;
        });
    }

    const std::shared_ptr<MovedClock> m_clock = std::make_shared<MovedClock>();
    CHeldConnections m_connections;
    CSilenceWatch m_silence{kBound, [this] { m_connections.ShutAll(true); }, m_clock};
};

// A device silent from its first lockdown request: once the bound has passed, the read ends as
// "does not answer", never as a device known by nothing.
TEST_F(fake_device_facts_silence, ASilentDeviceEndsAsNotAnswering)
{
    auto device = std::make_shared<FakeDevice>(StandardFakeDeviceProfile(kFakeUdid));
    const FakeMessageBreak quiet({FakeChannel::kLockdown, FakeDirection::kReceive, 0}, FakeSilence::kLasting);
    struct Release {
        const FakeMessageBreak& quiet;
        ~Release() { quiet.Release(); }
    } const released{quiet};
    device->SetWatch(quiet.Watch());
    m_mux->AttachTrusted(device);
    int code = 12345;
    std::future<DeviceFactsPtr> query = StartQuery(code);
    ASSERT_TRUE(quiet.WaitForSilence(std::chrono::seconds(30)));
    // The library's own wait for an answer (10 s) ends the read too, but as a read without
    // facts: only the watch's cut says "does not answer".
    m_clock->Move(kBound);
    EXPECT_FALSE(query.get());
    EXPECT_EQ(code, kDeviceFactsNoAnswer);
    quiet.Release();
    device->SetWatch({});
    // Answering again, the device is read as usual.
    const DeviceFactsPtr facts = Query(code);
    ASSERT_TRUE(facts);
    EXPECT_EQ(code, kDeviceFactsOk);
    EXPECT_STREQ(facts->uniqueDeviceId, kFakeUdid.c_str());
}

// A slow device that answers each request within the bound, all of them together taking far
// longer: its silence counts anew from each answer, and it is read whole.
TEST_F(fake_device_facts_silence, ASlowDeviceThatAnswersIsReadWhole)
{
    static constexpr auto kPerAnswer = std::chrono::milliseconds(120);
    auto device = std::make_shared<FakeDevice>(StandardFakeDeviceProfile(kFakeUdid));
    auto answers = std::make_shared<std::atomic<int>>(0);
    device->SetWatch([clock = m_clock, answers](const FakeMessagePoint& point, plist_t) {
        if (point.channel == FakeChannel::kLockdown && point.direction == FakeDirection::kSend) {
            clock->Move(kPerAnswer);
            ++*answers;
        }
        return true;
    });
    m_mux->AttachTrusted(device);
    int code = 12345;
    const DeviceFactsPtr facts = StartQuery(code).get();
    device->SetWatch({});
    EXPECT_GT(answers->load() * kPerAnswer, 2 * kBound) << "the device was not slow beyond the bound in all";
    EXPECT_FALSE(m_silence.Silenced());
    ASSERT_TRUE(facts);
    EXPECT_EQ(code, kDeviceFactsOk);
    EXPECT_STREQ(facts->uniqueDeviceId, kFakeUdid.c_str());
    EXPECT_STREQ(facts->deviceName, "Test iPhone");
    EXPECT_STREQ(facts->productVersion, "14.2");
    EXPECT_EQ(facts->usedBytes, 3221225472u);
}

struct PairingCase {
    const char* name;
    std::string udid;
    FakeTrust trust;
    // What the computer holds for the device before the query.
    enum { NoRecord, ForgottenRecord, RecordWithoutHostId } record;
    int code;
};

// Test names carry the case name; the rest of the case is not worth printing.
void PrintTo(const PairingCase& test, std::ostream* out)
{
    *out << test.name;
}

class fake_device_facts_pairing : public fake_device_facts, public ::testing::WithParamInterface<PairingCase> {};

TEST_P(fake_device_facts_pairing, FailedHandshakeAsksToPairAndSaysWhatTheUserMustDo)
{
    const PairingCase& test = GetParam();
    FakeDeviceProfile profile = StandardFakeDeviceProfile(test.udid);
    profile.trust = test.trust;
    auto device = std::make_shared<FakeDevice>(std::move(profile));
    if (test.record == PairingCase::ForgottenRecord) {
        // A record from a pairing that the device no longer knows (it was reset).
        FakeDevice other(StandardFakeDeviceProfile(test.udid));
        m_mux->StorePairRecord(test.udid, other.TrustNewHost());
    } else if (test.record == PairingCase::RecordWithoutHostId) {
        PlistPtr broken(plist_new_dict());
        plist_dict_set_item(broken.get(), "SystemBUID", plist_new_string("00000000-1111-2222-3333-444444444444"));
        m_mux->StorePairRecord(test.udid, PlistToXml(broken.get()));
    }
    m_mux->Attach(device);
    int code;
    EXPECT_FALSE(Query(code));
    EXPECT_EQ(code, test.code);
    EXPECT_GE(device->PairRequests(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Handshake, fake_device_facts_pairing,
    ::testing::Values(
        PairingCase{"TrustQuestionOpen", kFakeUdid, FakeTrust::DialogPending, PairingCase::NoRecord, -21},
        PairingCase{"PasscodeLocked", kFakeUdid, FakeTrust::PasswordProtected, PairingCase::NoRecord, -21},
        PairingCase{"DeviceForgotPairing", kFakeUdid, FakeTrust::DialogPending, PairingCase::ForgottenRecord, -21},
        PairingCase{"BadRecordLongUdid", kFakeUdid, FakeTrust::DialogPending, PairingCase::RecordWithoutHostId, -21},
        PairingCase{"BadRecordShortUdid", kShortUdid, FakeTrust::DialogPending, PairingCase::RecordWithoutHostId, -2}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
