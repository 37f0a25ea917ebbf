/*
 * Tests the registry calls, which keep string and DWORD values by root, key path and value name in
 * the files given to SetRegistryFiles. The fixture points them at three files in a temporary
 * folder, and each test leaves them empty again. The tests cover typed round trips,
 * case-insensitive lookups and deletes. They also check that LocalMachine reads still see
 * program/Machine.ini while writes never touch it. With no files set, reads find nothing and
 * writes fail.
 */
#include "platform/registry/registry.h"

#include "platform/testing/scoped_temp_folder.h"

#include <gtest/gtest.h>

namespace {

class RegistryTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetRegistryFiles({m_dir.File("user/Kelvarn-Tessaly/Registry.ini"), m_dir.File("program/Machine.ini"),
                          m_dir.File("user/Kelvarn-Tessaly/Machine.ini")});
    }
    // Runs before m_dir is destroyed, so the registry no longer names files in a folder that is
    // about to be removed.
    void TearDown() override { SetRegistryFiles({}); }

    ScopedTempFolder m_dir;
};

TEST_F(RegistryTest, StringAndDwordValuesRoundTripByKeyPath)
{
    constexpr auto hkcu = RegistryRoot::CurrentUser;
    // Nothing has been written yet, so a read finds no value rather than an error.
    EXPECT_EQ(RegistryGetString(hkcu, "Software\\QoTessaly", "adid"), std::nullopt);
    ASSERT_TRUE(RegistrySetString(hkcu, "Software\\QoTessaly", "adid", "abc12"));  // creates the folders
    ASSERT_TRUE(RegistrySetDword(hkcu, "Software\\QoTessaly", "UpDumpDay", 0xDEADBEEF));
    ASSERT_TRUE(RegistrySetString(hkcu, "Software\\QoTessaly", "Empty", ""));

    // The key path and the value name differ in letter case from what was written, yet the value
    // is found.
    EXPECT_EQ(RegistryGetString(hkcu, "software\\qotessaly", "ADID"), "abc12");
    EXPECT_EQ(RegistryGetDword(hkcu, "Software\\QoTessaly", "UpDumpDay"), 0xDEADBEEFu);
    // An empty string is stored as a value and reads back as "", not as a missing value.
    EXPECT_EQ(RegistryGetString(hkcu, "Software\\QoTessaly", "Empty"), "");
    // Typed reads: a DWORD is no string and the other way round.
    EXPECT_EQ(RegistryGetString(hkcu, "Software\\QoTessaly", "UpDumpDay"), std::nullopt);
    EXPECT_EQ(RegistryGetDword(hkcu, "Software\\QoTessaly", "adid"), std::nullopt);
    // The other root and another key are separate.
    EXPECT_EQ(RegistryGetString(RegistryRoot::LocalMachine, "Software\\QoTessaly", "adid"), std::nullopt);
    EXPECT_EQ(RegistryGetString(hkcu, "Software\\Other", "adid"), std::nullopt);

    EXPECT_TRUE(RegistryDeleteValue(hkcu, "Software\\QoTessaly", "adid"));
    EXPECT_EQ(RegistryGetString(hkcu, "Software\\QoTessaly", "adid"), std::nullopt);
    // Deleting one value leaves the others under the same key in place.
    EXPECT_EQ(RegistryGetDword(hkcu, "Software\\QoTessaly", "UpDumpDay"), 0xDEADBEEFu);
}

TEST_F(RegistryTest, MachineValuesReadTheOverlayFirstAndWriteOnlyTheOverlay)
{
    // Values are prefixed with their type, "sz:" or "dword:" followed by eight hex digits.
    const std::string machine = m_dir.Write("program/Machine.ini",
                                            "[Software\\QoTessaly]\nInstallerName=sz:Setup-abc12.exe\n"
                                            "[Software\\Microsoft\\KelvarnTessaly]\nCloseConfirm=dword:00000001\n"
                                            "Broken=dword:xyz\n");
    constexpr auto hklm = RegistryRoot::LocalMachine;
    EXPECT_EQ(RegistryGetString(hklm, "Software\\QoTessaly", "InstallerName"), "Setup-abc12.exe");
    EXPECT_EQ(RegistryGetDword(hklm, "Software\\Microsoft\\KelvarnTessaly", "CloseConfirm"), 1u);
    // A "dword:" value that is not hex reads as absent.
    EXPECT_EQ(RegistryGetDword(hklm, "Software\\Microsoft\\KelvarnTessaly", "Broken"), std::nullopt);

    ASSERT_TRUE(RegistrySetDword(hklm, "Software\\Microsoft\\KelvarnTessaly", "CloseConfirm", 0));
    EXPECT_EQ(RegistryGetDword(hklm, "Software\\Microsoft\\KelvarnTessaly", "CloseConfirm"), 0u);
    // The new value is readable, yet program/Machine.ini never receives the text of the write.
    EXPECT_EQ(ScopedTempFolder::Read(machine).find("CloseConfirm=dword:00000000"), std::string::npos);

    EXPECT_TRUE(RegistryDeleteValue(hklm, "Software\\Microsoft\\KelvarnTessaly", "CloseConfirm"));
    // Deleting the written value uncovers the one still in program/Machine.ini.
    EXPECT_EQ(RegistryGetDword(hklm, "Software\\Microsoft\\KelvarnTessaly", "CloseConfirm"), 1u);
}

TEST(RegistryUnset, FindsNothingAndRefusesWrites)
{
    // Has no fixture, so it sets the empty file list itself.
    SetRegistryFiles({});
    EXPECT_EQ(RegistryGetString(RegistryRoot::CurrentUser, "Software\\QoTessaly", "adid"), std::nullopt);
    EXPECT_FALSE(RegistrySetString(RegistryRoot::CurrentUser, "Software\\QoTessaly", "adid", "x"));
    EXPECT_FALSE(RegistrySetDword(RegistryRoot::LocalMachine, "Software\\QoTessaly", "x", 1));
}

} // namespace
