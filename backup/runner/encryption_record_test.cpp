// The record of devices whose backup encryption may be off, as the settings folder holds it:
// whole, damaged in the ways a file can be, and changed one device at a time.
#include "backup/runner/encryption_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/ini/ini_file.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

// Readable in a failure's message.
void PrintTo(const EncryptionOffDevice& device, std::ostream* out)
{
    *out << "{" << (device.since ? std::to_string(*device.since) : "no time") << ", \"" << WideToUtf8(device.name)
         << "\"}";
}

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
// counts without a time, a name counts only beside its device's time, and nothing else counts.
TEST_F(encryption_record, AFileIsReadForTheDevicesItNamesHoweverDamaged)
{
    using Devices = std::map<std::wstring, EncryptionOffDevice>;
    const std::string device = WideToUtf8(kDevice);
    const std::string other = WideToUtf8(kOtherDevice);
    struct ReadCase {
        const char* what;
        std::string bytes;
        Devices devices;
    };
    const ReadCase cases[] = {
        {"one device", "[EncryptionOff]\n" + device + "=1765800000\n", Devices{{kDevice, {1765800000, L""}}}},
        {"with its name", "[EncryptionOff]\n" + device + "=1765800000\n[EncryptionOffNames]\n" + device +
                              "=\"Mia\u2019s iPhone\"\n",
         Devices{{kDevice, {1765800000, L"Mia\u2019s iPhone"}}}},
        {"names before the times, one unquoted", "[EncryptionOffNames]\n" + other + "=Büro-iPad\n" + device +
                                                     "=\"\"\n[EncryptionOff]\n" + device + "=1\n" + other + "=2\n",
         Devices{{kDevice, {1, L""}}, {kOtherDevice, {2, L"Büro-iPad"}}}},
        {"a name without its device's time", "[EncryptionOff]\n" + device + "=1\n[EncryptionOffNames]\n" + other +
                                                 "=\"Lost\"\n../../etc=\"Not a device\"\n",
         Devices{{kDevice, {1, L""}}}},
        {"a name with control characters and too long",
         "[EncryptionOff]\n" + device + "=1\n[EncryptionOffNames]\n" + device + "=\"A\tB\x1b" + std::string(100, 'x') + "\"\n",
         Devices{{kDevice, {1, L"A B " + std::wstring(kMaxEncryptionOffNameLength - 4, L'x')}}}},
        {"cut off in its time", "[EncryptionOff]\r\n" + device + "=17658", Devices{{kDevice, {17658, L""}}}},
        {"cut off in its name", "[EncryptionOff]\r\n" + device + "=1\r\n[EncryptionOffNames]\r\n" + device + "=\"Mia",
         Devices{{kDevice, {1, L"\"Mia"}}}},
        {"damaged times", "[EncryptionOff]\n" + device + "=yesterday\n" + other + "=-5\n",
         Devices{{kDevice, {}}, {kOtherDevice, {}}}},
        {"no device ids", "[EncryptionOff]\n../../etc=1765800000\nabc=1\n=\n", Devices{}},
        {"bytes of another file around it", std::string("\x80\x01garbage\n[Other]\n", 17) + device +
                                                "=1\n[EncryptionOff]\n\x01\x02\n" + other + "=1765800000x\n",
         Devices{{kOtherDevice, {}}}},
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
    EXPECT_FALSE(Record().ReadContents().unreadable) << "missing";
    fs::create_directory(Path());
    EXPECT_EQ(Record().Read(), Devices{}) << "unreadable";
    EXPECT_TRUE(Record().ReadContents().unreadable);
    const EncryptionRecordChange refused = Record().Add(kDevice, 1, L"Mia");
    EXPECT_FALSE(refused) << "an unreadable file is left alone";
    EXPECT_TRUE(refused.unreadable);
    EXPECT_TRUE(fs::is_directory(Path()));
}

// A path that names no file of a known folder keeps nothing, and never writes where the
// program happens to run.
TEST_F(encryption_record, OnlyAnAbsolutePathToAFileIsARecord)
{
    const fs::path earlier = fs::current_path();
    fs::current_path(m_folder.Path());
    for (const std::wstring& path : {std::wstring(), std::wstring(L"EncryptionOff.ini"),
                                     std::wstring(L"settings/EncryptionOff.ini"), Utf8ToWide(m_folder.Path()) + L"/"}) {
        SCOPED_TRACE(WideToUtf8(path));
        const EncryptionRecordChange refused = EncryptionOffRecord(path).Add(kDevice, 1, L"Mia");
        EXPECT_FALSE(refused);
        EXPECT_TRUE(refused.unusablePath);
        EXPECT_FALSE(EncryptionOffRecord(path).Remove(kDevice));
        const EncryptionRecordContents contents = EncryptionOffRecord(path).ReadContents();
        EXPECT_TRUE(contents.devices.empty());
        EXPECT_FALSE(contents.unreadable);
    }
    fs::current_path(earlier);
    EXPECT_TRUE(fs::is_empty(m_folder.Path())) << "nothing written";
}

// Each change keeps the other devices and whatever else the file holds; a new file is the
// user's alone.
TEST_F(encryption_record, DevicesComeAndGoOneAtATime)
{
    using Devices = std::map<std::wstring, EncryptionOffDevice>;
    ASSERT_TRUE(Record().Add(kDevice, 1765800000, L"Mia's iPhone"));
    struct stat info {};
    ASSERT_EQ(::stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_TRUE(Record().Add(kOtherDevice, 1765800100, L""));
    EXPECT_EQ(Record().Read(), (Devices{{kDevice, {1765800000, L"Mia's iPhone"}}, {kOtherDevice, {1765800100, L""}}}));
    ASSERT_TRUE(Record().Add(kOtherDevice, 1765800100, L"iPad"));
    ASSERT_TRUE(Record().Add(kOtherDevice, 1765800100, L"")) << "a name not known keeps the one kept";
    ASSERT_TRUE(Record().Remove(kDevice));
    EXPECT_EQ(Record().Read(), (Devices{{kOtherDevice, {1765800100, L"iPad"}}}));
    EXPECT_EQ(Text().find("Mia"), std::string::npos) << "its name goes with it";
    EXPECT_TRUE(Record().Remove(kDevice)) << "gone already";
    Write(Text() + "; kept\n");
    ASSERT_TRUE(Record().Add(kDevice, 1765800200, L"Mia"));
    EXPECT_NE(Text().find("; kept"), std::string::npos);
}

// Whatever the name holds, it reads back as the same device's name, cleaned, and no other
// device's line or time changes; the times read as a reader of the times alone reads them.
TEST_F(encryption_record, ANameCannotDamageTheRecord)
{
    struct NameCase {
        const char* what;
        std::wstring name;
        std::wstring kept;
    };
    const NameCase cases[] = {
        {"plain", L"Mia's iPhone", L"Mia's iPhone"},
        {"line breaks", L"Mia\n[EncryptionOff]\r\n00008030-001A2B3C4D5E802E=1", L"Mia [EncryptionOff] 00008030-001A2B3C4D5E802E=1"},
        {"unicode line breaks", L"a\u2028b\u2029c\u0085d", L"a b c d"},
        {"a section header", L"[EncryptionOff]", L"[EncryptionOff]"},
        {"a comment", L";kein Kommentar", L";kein Kommentar"},
        {"equals signs", L"=a=b=", L"=a=b="},
        {"quotes at its ends", L"\"Mia\"", L"\"Mia\""},
        {"single quotes at its ends", L"'Mia'", L"'Mia'"},
        {"blanks and controls", L"  Mia \t\x01 iPad  ", L"Mia iPad"},
        {"right to left", L"\u0622\u064a\u0641\u0648\u0646 \u0645\u0631\u064a\u0645", L"\u0622\u064a\u0641\u0648\u0646 \u0645\u0631\u064a\u0645"},
        {"very long", std::wstring(5000, L'\u00e9'), std::wstring(kMaxEncryptionOffNameLength, L'\u00e9')},
        {"nothing but breaks", L"\r\n\n", L""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(Path());
        ASSERT_TRUE(Record().Add(kOtherDevice, 1765800100, L"Büro-iPad"));
        ASSERT_TRUE(Record().Add(kDevice, 1765800000, c.name));
        ASSERT_TRUE(Record().Add(kOtherDevice, 1765800100, L"Büro-iPad"));
        EXPECT_EQ(Record().Read(), (std::map<std::wstring, EncryptionOffDevice>{
                                       {kDevice, {1765800000, c.kept}}, {kOtherDevice, {1765800100, L"Büro-iPad"}}}));
        const auto times = IniFile(Path()).ReadSection("EncryptionOff");
        EXPECT_EQ(times, (std::vector<IniEntry>{{WideToUtf8(kOtherDevice), "1765800100"}, {WideToUtf8(kDevice), "1765800000"}}));
    }
}

}  // namespace
