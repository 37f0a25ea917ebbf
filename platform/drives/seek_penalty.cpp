/*
 * Maps a device number to its disk's sysfs folder through the dev/block link, steps up from a
 * partition to its disk, and reads that disk's rotational flag. A failure at any step gives an
 * empty folder or Unknown.
 */
#include "platform/drives/seek_penalty.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

std::string RealPath(const std::string& path)
{
    // realpath with a null buffer returns malloc'd memory, freed by the unique_ptr; a missing link
    // gives the empty string.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

std::string DiskFolderOfBlockDevice(const std::string& sysRoot, unsigned major, unsigned minor)
{
    std::string device = RealPath(sysRoot + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor));
    // A partition's folder sits inside the folder of its disk.
    if (!device.empty() && Exists(device + "/partition"))
        device.resize(device.rfind('/'));
    return device;
}

SeekPenalty SeekPenaltyOfBlockDevice(const std::string& sysRoot, unsigned major, unsigned minor)
{
    const std::string disk = DiskFolderOfBlockDevice(sysRoot, major, minor);
    if (disk.empty())
        return SeekPenalty::Unknown;
    std::ifstream rotational(disk + "/queue/rotational");
    char flag = 0;
    // Only the first non-blank character is read, so "0\n" counts as 0.
    if (!(rotational >> flag))
        return SeekPenalty::Unknown;
    if (flag == '1')
        return SeekPenalty::Present;
    return flag == '0' ? SeekPenalty::None : SeekPenalty::Unknown;
}
