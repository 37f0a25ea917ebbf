// The registry of the original platform as INI files: one section per key path (matched
// without regard to ASCII case, as registry keys are), one entry per value, written
// "sz:<text>" for string values and "dword:<8 hex digits>" for DWORD values.
//
// HKEY_CURRENT_USER lives in one per-user file. HKEY_LOCAL_MACHINE is the program's machine
// settings file (written by the installer) under a per-user overlay: the program never runs
// as root, so what it writes under HKLM goes to the overlay, and reads take the overlay's
// value first. A read of the wrong type finds nothing, like a typed registry query.
//
// The files are set once at start-up, before any worker reads the registry. Before that (or
// with empty paths) reads find nothing and writes fail. Names and values are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class RegistryRoot { CurrentUser, LocalMachine };

struct RegistryFiles {
    std::string currentUser;          // per-user data folder
    std::string localMachine;         // program folder, read only
    std::string localMachineOverlay;  // per-user data folder
};

void SetRegistryFiles(const RegistryFiles& files);

std::optional<std::string> RegistryGetString(RegistryRoot root, std::string_view key, std::string_view name);
std::optional<std::uint32_t> RegistryGetDword(RegistryRoot root, std::string_view key, std::string_view name);
// The folder of the file is created (mode 0700) when missing, as a registry always exists.
bool RegistrySetString(RegistryRoot root, std::string_view key, std::string_view name, std::string_view value);
bool RegistrySetDword(RegistryRoot root, std::string_view key, std::string_view name, std::uint32_t value);
// True when the value is gone afterwards. Under HKLM only the overlay's value can go.
bool RegistryDeleteValue(RegistryRoot root, std::string_view key, std::string_view name);
