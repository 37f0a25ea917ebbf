// The fake device against libimobiledevice itself: what the device layer relies on.
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include <cstdlib>

#include "device/tests/fakedevice/fake_device_fixture.h"

namespace {

using fake_device_protocol = FakeDeviceFixture;

// Reads one lockdown value as text. Unsigned integers come out in decimal and other nodes go
// through plist_get_string_val. A failed query gives "<missing>", so tests compare a missing key
// like any other value.
std::string ValueText(lockdownd_client_t client, const char* domain, const char* key)
{
    plist_t node = nullptr;
    if (lockdownd_get_value(client, domain, key, &node) != LOCKDOWN_E_SUCCESS) return "<missing>";
    PlistPtr owned(node);
    if (plist_get_node_type(node) == PLIST_UINT) {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return std::to_string(value);
    }
    char* text = nullptr;
    plist_get_string_val(node, &text);
    std::string result(text ? text : "");
    std::free(text);
    return result;
}

TEST_F(fake_device_protocol, ListsDevicesAndOpensSessionWithStoredPairRecord)
{
    // Trusted, so the pair record is stored before the device appears and the handshake below
    // needs no pairing.
    Plug(StandardFakeDeviceProfile(kFakeUdid), true);
    char** list = nullptr;
    int count = 0;
    ASSERT_EQ(idevice_get_device_list(&list, &count), IDEVICE_E_SUCCESS);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(list[0]), kFakeUdid);
    idevice_device_list_free(list);

    idevice_t device = nullptr;
    ASSERT_EQ(idevice_new(&device, kFakeUdid.c_str()), IDEVICE_E_SUCCESS);
    lockdownd_client_t client = nullptr;
    ASSERT_EQ(lockdownd_client_new_with_handshake(device, &client, "test"), LOCKDOWN_E_SUCCESS);
    EXPECT_EQ(ValueText(client, nullptr, "DeviceName"), "Test iPhone");
    EXPECT_EQ(ValueText(client, "com.apple.disk_usage", "TotalDataCapacity"), "64000000000");
    EXPECT_EQ(ValueText(client, nullptr, "NoSuchKey"), "<missing>");
    lockdownd_service_descriptor_t service = nullptr;
    // The fake must refuse an unknown service name.
    EXPECT_NE(lockdownd_start_service(client, "com.apple.none", &service), LOCKDOWN_E_SUCCESS);
    lockdownd_client_free(client);
    idevice_free(device);
}

// Pairs one trust behaviour of the device with the handshake result libimobiledevice should report
// for it.
struct PairingCase {
    const char* name;
    FakeTrust trust;
    lockdownd_error_t handshake;
};

// Test names carry the case name; the rest of the case is not worth printing.
void PrintTo(const PairingCase& test, std::ostream* out)
{
    *out << test.name;
}

// Combines the fixture with a PairingCase parameter.
class fake_device_pairing : public FakeDeviceFixture, public ::testing::WithParamInterface<PairingCase> {};

TEST_P(fake_device_pairing, HandshakeWithoutRecordPairsAsTheDeviceAllows)
{
    // With no pair record, the handshake must pair, and the device's trust mode decides the
    // result.
    auto fake = Plug([] {
        FakeDeviceProfile profile = StandardFakeDeviceProfile(kFakeUdid);
        profile.trust = GetParam().trust;
        return profile;
    }(), false);
    idevice_t device = nullptr;
    ASSERT_EQ(idevice_new(&device, kFakeUdid.c_str()), IDEVICE_E_SUCCESS);
    lockdownd_client_t client = nullptr;
    EXPECT_EQ(lockdownd_client_new_with_handshake(device, &client, "test"), GetParam().handshake);
    // Exactly one pair request per handshake, whatever the outcome.
    EXPECT_EQ(fake->PairRequests(), 1);
    // The computer saves a record through the fake daemon only when pairing succeeded.
    EXPECT_EQ(m_mux->HasPairRecord(kFakeUdid), GetParam().handshake == LOCKDOWN_E_SUCCESS);
    // client can stay null when the handshake fails.
    if (client) lockdownd_client_free(client);
    idevice_free(device);
}

// The name generator appends the case name, giving names such as
// Trust/fake_device_pairing.HandshakeWithoutRecordPairsAsTheDeviceAllows/Accepted.
INSTANTIATE_TEST_SUITE_P(
    Trust, fake_device_pairing,
    ::testing::Values(PairingCase{"Accepted", FakeTrust::AcceptOnPair, LOCKDOWN_E_SUCCESS},
                      PairingCase{"Pending", FakeTrust::DialogPending, LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING},
                      PairingCase{"Locked", FakeTrust::PasswordProtected, LOCKDOWN_E_PASSWORD_PROTECTED}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
