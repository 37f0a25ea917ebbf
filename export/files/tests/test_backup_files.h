// Backup file names for tests that build a backup folder: "xx/" and 40 hexadecimal digits,
// a different one for every number.
#pragma once

#include <cstdio>
#include <string>

inline std::string TestBackupFileName(unsigned number)
{
    char id[41];
    std::snprintf(id, sizeof id, "%02x%038x", number % 256, number);
    return std::string(id, 2) + "/" + id;
}
