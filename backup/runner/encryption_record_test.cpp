// The record of devices whose backup encryption may be off, as the settings folder holds it:
// whole, damaged in the ways a file can be, and changed one device at a time.
#include "backup/runner/encryption_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

namespace {

namespace fs = std::filesystem;

const std::wstring kDevice = L"00008030a1b2c3d4e5f60718293a4b5c6d7e8f90";
const std::wstring kOtherDevice = L"00008030-001A2B3C4D5E802E";

class encryption_record : public ::testing::Test {
protected:
    std::string Path() const { return m_folder.Path() + "/EncryptionOff.ini"; }
    void Write(const std::string& bytes) const { std::ofstream(Path(), std::ios::binary) << bytes; }
    std::string Text() const
    {
        std::ifstream in(Path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    EncryptionOffRecord Record() const { return EncryptionOffRecord(Utf8ToWide(Path())); }

    ScopedTempFolder m_folder;
};

// Whatever a damaged file holds, a device id with its time counts, one whose time is damaged
// counts without a time, and nothing else counts.
TEST_F(encryption_record, AFileIsReadForTheDevicesItNamesHoweverDamaged)
{
    using Devices = std::map<std::wstring, EncryptionOffSince>;
    const std::string device = WideToUtf8(kDevice);
    const std::string other = WideToUtf8(kOtherDevice);
    struct ReadCase {
        const char* what;
        std::string bytes;
        Devices devices;
    };
    const ReadCase cases[] = {
        {"one device", "[EncryptionOff]\n" + device + "=1765800000\n", Devices{{kDevice, 1765800000}}},
        {"cut off in its time", "[EncryptionOff]\r\n" + device + "=17658", Devices{{kDevice, 17658}}},
        {"damaged times", "[EncryptionOff]\n" + device + "=yesterday\n" + other + "=-5\n",
         Devices{{kDevice, std::nullopt}, {kOtherDevice, std::nullopt}}},
        {"no device ids", "[EncryptionOff]\n../../etc=1765800000\nabc=1\n=\n", Devices{}},
        {"bytes of another file around it", std::string("\x80\x01garbage\n[Other]\n", 17) + device +
                                                "=1\n[EncryptionOff]\n\x01\x02\n" + other + "=1765800000x\n",
         Devices{{kOtherDevice, std::nullopt}}},
        {"no section", device + "=1765800000\n", Devices{}},
        {"empty", "", Devices{}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.bytes);
        EXPECT_EQ(Record().Read(), c.devices);
    }
    fs::remove(Path());
    EXPECT_EQ(Record().Read(), Devices{}) << "missing";
    fs::create_directory(Path());
    EXPECT_EQ(Record().Read(), Devices{}) << "unreadable";
    EXPECT_FALSE(Record().Add(kDevice, 1)) << "an unreadable file is left alone";
    EXPECT_EQ(EncryptionOffRecord(L"").Read(), Devices{});
    EXPECT_FALSE(EncryptionOffRecord(L"").Add(kDevice, 1));
}

// Each change keeps the other devices and whatever else the file holds; a new file is the
// user's alone.
TEST_F(encryption_record, DevicesComeAndGoOneAtATime)
{
    ASSERT_TRUE(Record().Add(kDevice, 1765800000));
    struct stat info {};
    ASSERT_EQ(::stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_TRUE(Record().Add(kOtherDevice, 1765800100));
    EXPECT_EQ(Record().Read().size(), 2u);
    ASSERT_TRUE(Record().Remove(kDevice));
    EXPECT_EQ(Record().Read(), (std::map<std::wstring, EncryptionOffSince>{{kOtherDevice, 1765800100}}));
    EXPECT_TRUE(Record().Remove(kDevice)) << "gone already";
    Write(Text() + "; kept\n");
    ASSERT_TRUE(Record().Add(kDevice, 1765800200));
    EXPECT_NE(Text().find("; kept"), std::string::npos);
}

}  // namespace
