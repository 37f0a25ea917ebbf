// make_manifest_backup FOLDER COUNT: writes a synthetic iOS 15 backup into FOLDER whose
// Manifest.db lists COUNT files (and five more: two WeChat accounts, a WhatsApp database)
// with keyed-archive blobs like those of iOS: messages, photos, WeChat and WhatsApp
// containers, system files and directories.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backup/manifest/tests/backup_builder.h"

namespace {

using backup_builder::ManifestDbFile;

// A spread of domains and paths like a real phone's: one row in ten is a directory.
ManifestDbFile SyntheticFile(int i)
{
    const std::string n = std::to_string(i);
    const uint64_t size = (i % 10 == 0) ? 0 : 1000 + static_cast<uint64_t>(i) * 37 % 5'000'000;
    switch (i % 8) {
    case 0:
        return {"", "CameraRollDomain", "Media/DCIM/1" + n.substr(0, 2) + "APPLE/IMG_" + n + ".HEIC", size};
    case 1:
        return {"", "HomeDomain", "Library/SMS/Attachments/" + n.substr(0, 2) + "/" + n + "/IMG_" + n + ".jpeg", size};
    case 2:
        return {"", "AppDomain-com.tencent.xin",
                "Documents/0123456789abcdef0123456789abcdef/Img/" + n + "/" + n + ".pic", size};
    case 3:
        return {"", "AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "Message/Media/" + n + "/" + n + ".jpg", size};
    case 4:
        return {"", "HomeDomain", "Library/Caches/com.apple.x/" + n + ".cache", size};
    case 5:
        return {"", "AppDomain-com.example.app" + std::to_string(i % 50), "Library/Preferences/" + n + ".plist", size};
    case 6:
        return {"", "SysContainerDomain-com.apple.y", "Library/" + n, size};
    default:
        return {"", "MediaDomain", "Library/Recordings/" + n + ".m4a", size};
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::atoi(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: make_manifest_backup FOLDER COUNT\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int count = std::atoi(argv[2]);
    std::vector<ManifestDbFile> files;
    files.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) files.push_back(SyntheticFile(i));
    // Two WeChat accounts (folders named by the MD5 of "wxid_a" and "wxid_b") found through
    // their key-value settings files, and one WhatsApp chat database.
    for (const char* account : {"760a035862d241e0579f5fee73365e0c", "b1b1db0ecf37f0e9755147bd09e9f8ff"}) {
        files.push_back({"", "AppDomain-com.tencent.xin", std::string("Documents/") + account + "/DB/MM.sqlite", 4096});
    }
    files.push_back({"", "AppDomain-com.tencent.xin", "Documents/MMappedKV/mmsetting.archive.wxid_a", 64});
    files.push_back({"", "AppDomain-com.tencent.xin", "Documents/MMappedKV/mmsetting.archive.wxid_b", 64});
    files.push_back({"", "AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite", 4096});
    if (!backup_builder::WriteManifestDb(folder, files)) {
        std::fprintf(stderr, "cannot write %s\n", (folder / "Manifest.db").c_str());
        return 2;
    }
    backup_builder::WriteManifestPlist(folder, {.productVersion = "15.0"});
    return 0;
}
