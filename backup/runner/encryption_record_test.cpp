// The record of devices whose backup encryption may be off, as the settings folder holds it:
// whole, damaged in the ways a file can be, changed one device at a time, and each change
// whole or not at all when the process dies in it or the disk fills up.
#include "backup/runner/encryption_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/ini/ini_file.h"
#include "platform/testing/full_disk.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

// Readable in a failure's message.
void PrintTo(const EncryptionOffDevice& device, std::ostream* out)
{
    *out << "{" << (device.since ? std::to_string(*device.since) : "no time") << ", \"" << WideToUtf8(device.name)
         << "\"" << (device.newPasswordSent ? ", new password sent" : "") << "}";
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

// A change is one replacement of the file. Wherever in it the process dies (killed at a byte
// by the limit on its files' size, as by a crash) or a full disk stops it, the record reads
// back whole as it was or whole as changed: never a device without its name, nor one still
// marked with a new password that the change struck. A change that the disk stopped says so
// and leaves every byte as it was.
TEST_F(encryption_record, AChangeStoppedAnywhereLeavesTheOldOrTheNewRecord)
{
    using Devices = std::map<std::wstring, EncryptionOffDevice>;
    // The shorter id keeps the files small: each byte of them is a case.
    const std::string device = WideToUtf8(kOtherDevice);
    const std::string timed = "[EncryptionOff]\n" + device + "=1765800000\n";
    const std::string marked = timed + "[EncryptionOffNames]\n" + device + "=\"Mia\"\n[EncryptionOffNewPassword]\n" +
                               device + "=1\n";
    // What a change gives: 0 written, 1 not written with a reason, 2 not written without one.
    const auto added = [](EncryptionRecordChange change) { return change ? 0 : change.error != 0 ? 1 : 2; };
    const auto done = [](bool written) { return written ? 0 : 1; };
    struct ChangeCase {
        const char* what;
        std::string before;
        std::function<int(EncryptionOffRecord&)> change;
    };
    const ChangeCase cases[] = {
        {"a device added", "",
         [&](EncryptionOffRecord& record) { return added(record.Add(kOtherDevice, 1765800000, L"Mia")); }},
        {"a device recorded again, its new password struck", marked,
         [&](EncryptionOffRecord& record) { return added(record.Add(kOtherDevice, 1765809999, L"Mia's iPad")); }},
        {"a new password sent", timed,
         [&](EncryptionOffRecord& record) { return done(record.MarkNewPasswordSent(kOtherDevice)); }},
        {"a device removed", marked, [&](EncryptionOffRecord& record) { return done(record.Remove(kOtherDevice)); }},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.before);
        const Devices before = Record().Read();
        EncryptionOffRecord unlimited = Record();
        ASSERT_EQ(c.change(unlimited), 0);
        const Devices after = Record().Read();
        ASSERT_NE(after, before);
        const rlim_t largest = std::max(c.before.size(), Text().size());
        const std::function<int()> change = [&] {
            EncryptionOffRecord record = Record();
            return c.change(record);
        };
        for (rlim_t limit = 0; limit <= largest; ++limit) {
            SCOPED_TRACE("files of at most " + std::to_string(limit) + " bytes");
            Write(c.before);
            ExitCodeOnFullDisk(limit, change, PastTheLimit::kProcessDies);
            const Devices died = Record().Read();
            EXPECT_TRUE(died == before || died == after) << ::testing::PrintToString(died);

            Write(c.before);
            const int result = ExitCodeOnFullDisk(limit, change);
            if (result == 0) {
                EXPECT_EQ(Record().Read(), after);
            } else {
                EXPECT_EQ(result, 1) << "not written, and no reason given";
                EXPECT_EQ(Text(), c.before);
            }
        }
        EXPECT_EQ(Record().Read(), after) << "the disk had room at last";
    }
}

}  // namespace
