/*
 * Names the running system for reports: ReadOsRelease takes the first os-release file that opens,
 * OsNameFromRelease keeps its last PRETTY_NAME, unquoted and valid UTF-8, and appends the uname
 * machine name. GetWindowsVersionName copies that into a caller's buffer, GetWindowsVersionString
 * wraps it with a fixed buffer, and IsWow64 derives the bitness from the same machine name.
 */
#include "foundation/system/os_version.h"

#include "platform/text/utf.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sys/utsname.h>

namespace {

// The os-release locations, in the order the format prescribes.
constexpr std::array<const char*, 2> kOsReleaseFiles = {"/etc/os-release", "/usr/lib/os-release"};
// os-release is a few hundred bytes; anything past this is not read.
constexpr std::size_t kMaxOsReleaseBytes = 64 * 1024;
// Buffer of GetWindowsVersionString, in characters.
constexpr std::size_t kVersionNameChars = 260;

// A value as the shell would read it: quotes removed, backslash escapes in double quotes.
std::string Unquote(std::string_view value)
{
    // Single quotes are stripped with the inside kept as is; inside double quotes each backslash
    // is dropped and the next character kept, so a\"b becomes a"b, while a backslash at the very
    // end stays.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return std::string(value.substr(1, value.size() - 2));
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::string(value);
    value = value.substr(1, value.size() - 2);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        out.push_back(value[i]);
    }
    return out;
}

std::string ReadOsRelease()
{
    for (const char* path : kOsReleaseFiles) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            continue;
        // A file that opens but is empty gives empty text, and the second location is not tried.
        std::string text(kMaxOsReleaseBytes, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<size_t>(in.gcount()));
        return text;
    }
    return {};
}

std::string Machine()
{
    utsname names{};
    return uname(&names) == 0 ? names.machine : "";
}

}  // namespace

std::string OsNameFromRelease(std::string_view osRelease, std::string_view machine)
{
    constexpr std::string_view kKey = "PRETTY_NAME=";
    std::string name;
    while (!osRelease.empty()) {
        const size_t newline = osRelease.find('\n');
        std::string_view line = osRelease.substr(0, newline);
        osRelease.remove_prefix(newline == std::string_view::npos ? osRelease.size() : newline + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A prefix test, so a line with leading spaces does not count.
        if (line.rfind(kKey, 0) == 0)
            name = Unquote(line.substr(kKey.size()));  // the last assignment wins, as in the shell
    }
    // A quoted PRETTY_NAME of Debian with machine x86_64 gives Debian x86_64; without a usable
    // name the machine alone is never returned.
    if (name.empty() || !IsValidUtf8(name))
        return {};
    if (!machine.empty())
        name.append(" ").append(machine);
    return name;
}

bool IsMachine64Bit(std::string_view machine)
{
    // Catches x86_64, aarch64 and ppc64le by their 64; s390x needs its own test.
    return machine.find("64") != std::string_view::npos || machine == "s390x";
}

bool IsWow64() { return IsMachine64Bit(Machine()); }

bool GetWindowsVersionName(wchar_t* buffer, std::size_t size)
{
    if (buffer == nullptr)
        return false;
    const std::wstring name = Utf8ToWide(OsNameFromRelease(ReadOsRelease(), Machine()));
    if (name.empty())
        return false;
    // With size 0 nothing is written yet true is returned; otherwise the name is cut to size - 1
    // characters plus the terminator.
    if (size > 0) {
        const size_t count = std::min(name.size(), size - 1);
        std::copy_n(name.begin(), count, buffer);
        buffer[count] = L'\0';
    }
    return true;
}

std::wstring GetWindowsVersionString()
{
    std::array<wchar_t, kVersionNameChars> buffer{};
    return GetWindowsVersionName(buffer.data(), buffer.size()) ? std::wstring(buffer.data()) : std::wstring();
}
