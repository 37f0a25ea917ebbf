// Test support: unpacks a fixture zip's files into one folder, by their base names (the
// fixtures keep the device path inside the zip).
#pragma once

#include <unzip.h>

#include <fstream>
#include <string>
#include <vector>

inline bool UnzipFlat(const std::string& zipPath, const std::string& folder)
{
    unzFile zip = unzOpen64(zipPath.c_str());
    if (!zip) return false;
    // An empty or unreadable archive leaves ok false, so the function returns false without
    // writing anything.
    bool ok = unzGoToFirstFile(zip) == UNZ_OK;
    while (ok) {
        char name[1024];
        unz_file_info64 info;
        ok = unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK &&
             unzOpenCurrentFile(zip) == UNZ_OK;
        if (!ok) break;
        std::string base(name);
        // Only the base name is kept: "a/b/x.db" is written as folder/x.db, and a later entry with
        // the same base name overwrites it. A directory entry such as "a/b/" gives an empty base
        // and is not written.
        base = base.substr(base.find_last_of('/') + 1);
        std::vector<char> data(info.uncompressed_size);
        const int read = data.empty() ? 0 : unzReadCurrentFile(zip, data.data(), static_cast<unsigned>(data.size()));
        unzCloseCurrentFile(zip);
        // A short read, fewer bytes than the entry's stated size, makes ok false and ends the
        // loop.
        ok = read == static_cast<int>(data.size());
        if (ok && !base.empty()) {
            std::ofstream(folder + "/" + base, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        }
        const int next = unzGoToNextFile(zip);
        // After the last entry the loop ends with ok as that entry left it.
        if (next == UNZ_END_OF_LIST_OF_FILE) break;
        ok = ok && next == UNZ_OK;
    }
    unzClose(zip);
    return ok;
}

inline std::string FixtureZip(const std::string& name)
{
    return std::string(TESSALY_TESTDATA_DIR) + "/ios-db/" + name;
}
