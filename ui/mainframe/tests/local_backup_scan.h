// A backup on the computer as iTunes leaves it (Manifest.plist, a Manifest.db that lists its
// files, each file under its id) in the user's backup folder, and its scan by the main
// window the way a user starts it: the backup source, the backup's row, "btnBackup", then
// the scan library of the program folder to the scan's end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/list.h"
#include "ui/mainframe/tests/backup_folders.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

namespace mainframe_test {

struct LocalBackupFile {
    std::string domain;
    std::string relativePath;
    std::string bytes;
};

// The backup of the device id below the user's config folder (XDG_CONFIG_HOME, where the
// backup list looks); its folder, or empty when Manifest.db could not be written.
inline std::filesystem::path WriteLocalBackup(const std::filesystem::path& configHome, const std::string& id,
                                              const std::vector<LocalBackupFile>& files)
{
    const std::filesystem::path folder = configHome / "Apple Computer" / "MobileSync" / "backup" / id;
    WriteBackupFolder(folder, {});
    std::vector<backup_builder::ManifestDbFile> rows;
    for (const LocalBackupFile& file : files) {
        const std::string fileId = backup_builder::FileIdOf(file.domain, file.relativePath);
        rows.emplace_back(fileId, file.domain, file.relativePath, static_cast<std::uint64_t>(file.bytes.size()));
        backup_builder::WriteBackupFile(folder, fileId, true, file.bytes);
    }
    return backup_builder::WriteManifestDb(folder, rows) ? folder : std::filesystem::path();
}

// Picks the first backup of the list and scans it; false when none is listed or the scan
// has not ended within a minute.
inline bool ScanFirstLocalBackup(CMainFrame& frame)
{
    auto* source = dynamic_cast<COptionUI*>(frame.m_pm.FindControl(L"iTunes-Recovery"));
    if (source == nullptr) return false;
    source->Activate();
    test::PumpPending();
    auto* list = dynamic_cast<CListUI*>(frame.m_pm.FindControl(L"listBackup"));
    if (list == nullptr || list->GetCount() < 1) return false;
    auto* open = dynamic_cast<CButtonUI*>(frame.m_pm.FindSubControlByName(list->GetItemAt(0), L"btnSelectBackup"));
    if (open == nullptr) return false;
    open->Activate();
    test::PumpPending();
    auto* start = dynamic_cast<CButtonUI*>(frame.m_pm.FindControl(L"btnBackup"));
    if (start == nullptr) return false;
    start->Activate();
    test::PumpPending();
    return PumpUntil([&] { return frame.IsScanFinished(); }, 60);
}

}  // namespace mainframe_test
