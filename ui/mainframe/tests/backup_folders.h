// Backup folders on the computer for the main window's tests: a device's folder with its
// "Manifest.plist" (as iOS writes it, in XML), its "Info.plist" when asked for, and an empty
// "Manifest.db".
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "backup/manifest/tests/backup_builder.h"

namespace mainframe_test {

struct BackupFacts {
    std::string deviceName = "Mia's iPhone";
    std::string productType = "iPhone14,2";
    std::string productVersion = "16.1";
    std::string serialNumber = "F2LX1234";
    bool encrypted = false;
    // Info.plist's "Last Backup Date" in its XML spelling ("2019-05-03T20:15:07Z"); empty:
    // an Info.plist without it; none: no Info.plist.
    std::optional<std::string> lastBackupDate = std::nullopt;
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
    if (facts.lastBackupDate) {
        std::ofstream(folder / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Device Name</key><string>"
            << facts.deviceName << "</string>"
            << (facts.lastBackupDate->empty() ? ""
                                              : "<key>Last Backup Date</key><date>" + *facts.lastBackupDate + "</date>")
            << "<key>Product Type</key><string>" << facts.productType << "</string></dict></plist>\n";
    }
    backup_builder::WriteManifestDb(folder, {});
}

}  // namespace mainframe_test
