/*
 * Derives a per-program machine code. It reads a 128-bit id, written as 32 hex digits, from a
 * given file or from the system machine-id files. It then keys HMAC-SHA256 with that id over the
 * fixed application id and prints the first 16 bytes of the MAC as upper-case hex. Any failure to
 * read, parse or hash gives an empty string. AddMachineCodeHook installs the default-path
 * computation as the start-up hook.
 */
#include "foundation/net/machine_code.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>

namespace {

// This program's own id, mixed with the machine id: fixed for every installation.
constexpr std::array<std::uint8_t, 16> kApplicationId = {0x5e, 0x1c, 0x9a, 0x43, 0x27, 0xd0, 0x4b, 0x8f,
                                                         0xa6, 0x31, 0x7e, 0xc2, 0x08, 0x94, 0xbd, 0x65};

// Gives the value of one hex digit in either case, or -1 for any other character, which
// ReadMachineId treats as a parse failure.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The 16 bytes of a machine-id file: 32 hexadecimal digits on its first line.
std::optional<std::array<std::uint8_t, 16>> ReadMachineId(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    // A missing or unreadable file makes getline fail, so it gives nullopt just as a first line
    // shorter than 32 characters does.
    if (!std::getline(file, line) || line.size() < 32) return std::nullopt;
    std::array<std::uint8_t, 16> id{};
    for (std::size_t i = 0; i < id.size(); ++i) {
        const int high = HexValue(line[2 * i]);
        const int low = HexValue(line[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // Digit pairs are read high nibble first, so "a5" gives 10*16+5 = 165.
        id[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    // Only blanks, tabs or a carriage return may follow the 32 digits, so a 33rd hex digit rejects
    // the line instead of being ignored.
    if (line.size() > 32 && line.find_first_not_of(" \t\r", 32) != std::string::npos) return std::nullopt;
    return id;
}

} // namespace

std::string ComputeMachineCode(const std::string& machineIdFile)
{
    std::optional<std::array<std::uint8_t, 16>> id;
    // An explicit file is the only source tried; without one, the second system file is read only
    // when the first gives no id.
    if (!machineIdFile.empty()) id = ReadMachineId(machineIdFile);
    else if (!(id = ReadMachineId("/etc/machine-id"))) id = ReadMachineId("/var/lib/dbus/machine-id");
    if (!id) return {};
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The machine id is the key and the application id is the message; SHA-256 gives 32 bytes, of
    // which only the first 16 are printed.
    if (HMAC(EVP_sha256(), id->data(), static_cast<int>(id->size()), kApplicationId.data(), kApplicationId.size(), mac,
             &length) == nullptr) {
        return {};
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string code;
    for (unsigned int i = 0; i < 16; ++i) {
        // Each byte becomes two digits, high nibble first, so 0x3C gives "3C".
        code += kDigits[mac[i] >> 4];
        code += kDigits[mac[i] & 15];
    }
    return code;
}

void AddMachineCodeHook(FoundationHooks& hooks)
{
    hooks.machineCode = [] { return ComputeMachineCode(); };
}
