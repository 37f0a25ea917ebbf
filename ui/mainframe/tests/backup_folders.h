// Backup folders on the computer for the main window's tests: a device's folder with its
// "Manifest.plist" (as iOS writes it, in XML) and an empty "Manifest.db".
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "backup/manifest/tests/backup_builder.h"

namespace mainframe_test {

struct BackupFacts {
    std::string deviceName = "Mia's iPhone";
    std::string productType = "iPhone14,2";
    std::string productVersion = "16.1";
    std::string serialNumber = "F2LX1234";
    bool encrypted = false;
};

inline void WriteBackupFolder(const std::filesystem::path& folder, const BackupFacts& facts)
{
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Manifest.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict><key>IsEncrypted</key><"
        << (facts.encrypted ? "true" : "false")
        << "/><key>Lockdown</key><dict><key>DeviceName</key><string>" << facts.deviceName
        << "</string><key>ProductType</key><string>" << facts.productType
        << "</string><key>ProductVersion</key><string>" << facts.productVersion
        << "</string><key>SerialNumber</key><string>" << facts.serialNumber << "</string></dict></dict></plist>\n";
    backup_builder::WriteManifestDb(folder, {});
}

}  // namespace mainframe_test
