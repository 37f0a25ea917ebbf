/*
 * Finds Apple mobile devices by walking sysfs's USB device folders and matching their idVendor and
 * idProduct attributes. Matching devices can be counted, or restarted by writing "0" and then "1"
 * to their authorized attribute.
 */
#include "device/apple_usb_devices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "foundation/diagnostics/log.h"

namespace {

namespace fs = std::filesystem;

// Reads only the first whitespace-separated token; a missing file gives an empty string, which
// matches no vendor or product.
std::string ReadAttribute(const fs::path& folder, const char* name)
{
    std::ifstream in(folder / name);
    std::string value;
    in >> value;
    return value;
}

// For example, "129a" passes: it starts with "12", its third character is '9' and its last is a
// hex digit, while "12b0" fails.
bool IsServedProduct(const std::string& product)
{
    if (product == "8600") return true;
    return product.size() == 4 && product.compare(0, 2, "12") == 0 && (product[2] == '9' || product[2] == 'a') &&
           std::isxdigit(static_cast<unsigned char>(product[3]));
}

void ForEachAppleDevice(const std::string& sysfsRoot, const std::function<void(const fs::path&)>& fn)
{
    std::error_code error;
    // An error from opening or advancing the iterator ends the walk quietly, so a missing folder
    // counts 0 devices.
    for (fs::directory_iterator it(fs::path(sysfsRoot) / "bus/usb/devices", error), end; !error && it != end;
         it.increment(error)) {
        const fs::path device = it->path();
        if (ReadAttribute(device, "idVendor") == "05ac" && IsServedProduct(ReadAttribute(device, "idProduct")))
            fn(device);
    }
}

bool WriteAttribute(const fs::path& file, const char* value)
{
    const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A short write counts as failure, but the descriptor is still closed.
    const bool written = write(fd, value, std::strlen(value)) == static_cast<ssize_t>(std::strlen(value));
    return close(fd) == 0 && written;
}

}  // namespace

int CountAppleUsbDevices(const std::string& sysfsRoot)
{
    int count = 0;
    ForEachAppleDevice(sysfsRoot, [&count](const fs::path&) { ++count; });
    return count;
}

int RestartAppleUsbDevice(const std::string& sysfsRoot)
{
    int restarted = 0;
    ForEachAppleDevice(sysfsRoot, [&restarted](const fs::path& device) {
        const fs::path authorized = device / "authorized";
        // "1" is written even when "0" was not: a device must never stay switched off.
        const bool off = WriteAttribute(authorized, "0");
        const bool on = WriteAttribute(authorized, "1");
        if (off && on) {
            ++restarted;
            return;
        }
        // errno is whatever the last failing call left behind.
        WriteLogLineA("Apple device %s could not be restarted: %s", device.filename().c_str(), std::strerror(errno));
    });
    return restarted;
}
