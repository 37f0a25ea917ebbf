// What the program reports about the system it runs on: the operating system's name and
// whether the system is 64-bit.
//
// The names keep the ones callers know from the Windows build: the "Windows version name"
// is the OS name here, the PRETTY_NAME of os-release followed by the machine type
// ("Debian GNU/Linux 12 (bookworm) x86_64"), and "runs under WOW64" means "the system is
// 64-bit". No Linux system counts as "Windows 7 or older".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// True on a 64-bit system.
bool IsWow64();

// Copies the OS name into the buffer, cut to size - 1 characters and terminated; false when
// the system has no name (no os-release PRETTY_NAME) or the buffer is missing.
bool GetWindowsVersionName(wchar_t* buffer, std::size_t size);
// The OS name, empty when it has none.
std::wstring GetWindowsVersionString();

// The name built from the text of an os-release file and the machine type of uname; empty
// when the text has no PRETTY_NAME.
std::string OsNameFromRelease(std::string_view osRelease, std::string_view machine);
// True for the uname machine types of 64-bit systems.
bool IsMachine64Bit(std::string_view machine);
