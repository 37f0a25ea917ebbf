#include "foundation/system/os_version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/utsname.h>

namespace {

TEST(OsVersionTest, NameFromOsRelease)
{
    const struct {
        const char* osRelease;
        const char* machine;
        const char* name;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n", "x86_64",
         "Debian GNU/Linux 12 (bookworm) x86_64"},
        {"PRETTY_NAME='Fedora Linux 40'\r\n", "aarch64", "Fedora Linux 40 aarch64"},
        {"PRETTY_NAME=Gentoo", "", "Gentoo"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"", "i686", "Say \"hi\" \\ $HOME i686"},
        {"PRETTY_NAME=\"First\"\nPRETTY_NAME=\"Second\"", "x86_64", "Second x86_64"},
        {"#PRETTY_NAME=\"Commented\"\n PRETTY_NAME=\"Indented\"\nNAME=Plain", "x86_64", ""},
        {"PRETTY_NAME=\"\"", "x86_64", ""},
        {"PRETTY_NAME=\"\xFF\xFE\"", "x86_64", ""},  // not UTF-8
        {"", "x86_64", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OsNameFromRelease(c.osRelease, c.machine), c.name) << c.osRelease;
}

TEST(OsVersionTest, SixtyFourBitMachines)
{
    const struct {
        const char* machine;
        bool is64;
    } cases[] = {{"x86_64", true}, {"aarch64", true},  {"ppc64le", true}, {"s390x", true}, {"riscv64", true},
                 {"i686", false},  {"armv7l", false},  {"s390", false},   {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsMachine64Bit(c.machine), c.is64) << c.machine;
}

TEST(OsVersionTest, ThisSystem)
{
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(IsWow64(), IsMachine64Bit(names.machine));

    const std::wstring name = GetWindowsVersionString();
    if (!std::ifstream("/etc/os-release") && !std::ifstream("/usr/lib/os-release"))
        GTEST_SKIP() << "no os-release on this system";
    ASSERT_FALSE(name.empty());
    const std::string machine = names.machine;
    EXPECT_EQ(name.substr(name.size() - machine.size()), std::wstring(machine.begin(), machine.end()));

    // The buffer form cuts to the buffer and terminates.
    wchar_t small[5] = {L'x', L'x', L'x', L'x', L'x'};
    EXPECT_TRUE(GetWindowsVersionName(small, 5));
    EXPECT_EQ(std::wstring(small), name.substr(0, 4));
    EXPECT_FALSE(GetWindowsVersionName(nullptr, 5));
}

}  // namespace
