// A device's backup on the computer laid out the way iOS 10 and later write it (Manifest.db,
// each file under the SHA-1 of its domain and path), opened on the window's backup list
// and scanned to its end by the scan library of the program folder.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backup/manifest/tests/backup_builder.h"
#include "foundation/settings/data_folders.h"
#include "platform/duilib/controls/list.h"
#include "platform/testing/scoped_temp_folder.h"
#include "scan/scanmanager/core/fixture_unzip.h"
#include "ui/mainframe/tests/backup_folders.h"
#include "ui/mainframe/tests/main_frame_fixture.h"
#include "ui/mainframe/tests/real_record_store.h"

// The window's own state that the record tests reach.
class RecordPagesProbe {
public:
    static IRecordStore* Store(CMainFrame& frame) { return frame.m_resultStore.get(); }
    static void SetDeletedOnly(CMainFrame& frame, bool on) { frame.m_deletedOnly = on; }
    static void SetCancelled(CMainFrame& frame, bool on) { frame.m_scanCancelled = on; }
};

namespace mainframe_test {

// Where the program looks for backups: "Apple Computer/MobileSync/backup" of the user's
// configuration folder, which points here once the backup is finished.
class ComputerBackup {
public:
    ComputerBackup()
        : m_folder(std::filesystem::path(m_home.Path()) / "config" / "Apple Computer" / "MobileSync" / "backup" /
                   "00008030001a2b3c4d5e6f00112233445566aabb")
    {
    }

    void Add(const std::string& domain, const std::string& relativePath, const std::string& bytes)
    {
        const std::string id = backup_builder::FileIdOf(domain, relativePath);
        backup_builder::WriteBackupFile(m_folder, id, true, bytes);
        m_files.emplace_back(id, domain, relativePath, static_cast<std::uint64_t>(bytes.size()));
    }
    // A file that Manifest.db lists but the folder lacks, as in a copy of the backup that
    // did not finish.
    void AddListedOnly(const std::string& domain, const std::string& relativePath, std::uint64_t size)
    {
        m_files.emplace_back(backup_builder::FileIdOf(domain, relativePath), domain, relativePath, size);
    }
    // A copy of a backup that did not finish: Manifest.db lists the calendar's database, a
    // Reminders store, the Voice Memos app group's database and 52 photos; the folder holds
    // 2 of the photos.
    void AddUnfinishedCopy()
    {
        AddListedOnly("AppDomainGroup-group.com.apple.VoiceMemos.shared", "Recordings/CloudRecordings.db", 4096);
        AddListedOnly("HomeDomain", "Library/Calendar/Calendar.sqlitedb", 4096);
        AddListedOnly("HomeDomain",
                      "Library/Reminders/Container_v1/Stores/Data-6A3F0C2E-5B1D-4E8A-9C7B-1D2E3F4A5B6C.sqlite", 4096);
        for (int photo = 1; photo <= 52; ++photo) {
            const std::string path = "Media/DCIM/100APPLE/IMG_" + std::to_string(1000 + photo) + ".JPG";
            if (photo <= 2) Add("CameraRollDomain", path, "\xFF\xD8 photo " + std::to_string(photo));
            else AddListedOnly("CameraRollDomain", path, 2048);
        }
    }
    // A database made by the statements.
    ::testing::AssertionResult AddDatabase(const std::string& domain, const std::string& relativePath,
                                           const std::string& sql)
    {
        const std::filesystem::path file = std::filesystem::path(m_home.Path()) / "made.sqlite";
        std::filesystem::remove(file);
        sqlite3* db = nullptr;
        const bool made = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                          sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        const std::string error = db != nullptr ? sqlite3_errmsg(db) : "no handle";
        sqlite3_close(db);
        if (!made) return ::testing::AssertionFailure() << relativePath << ": " << error;
        Add(domain, relativePath, backup_builder::ReadFile(file));
        return ::testing::AssertionSuccess();
    }
    // Every file of a repository fixture zip (a database with its -wal and -shm) by its base
    // name in the folder of the domain.
    ::testing::AssertionResult AddFixture(const std::string& zipName, const std::string& domain,
                                          const std::string& folder)
    {
        const std::filesystem::path unpacked = std::filesystem::path(m_home.Path()) / zipName;
        std::filesystem::create_directories(unpacked);
        if (!UnzipFlat(FixtureZip(zipName), unpacked.string())) return ::testing::AssertionFailure() << zipName;
        for (const auto& entry : std::filesystem::directory_iterator(unpacked)) {
            Add(domain, folder + entry.path().filename().string(), backup_builder::ReadFile(entry.path()));
        }
        return ::testing::AssertionSuccess();
    }
    // Writes the manifest and makes the program's per-user folders those of this home.
    void Finish()
    {
        WriteBackupFolder(m_folder, {});
        ASSERT_TRUE(backup_builder::WriteManifestDb(m_folder, m_files));
        ::setenv("XDG_CONFIG_HOME", (std::filesystem::path(m_home.Path()) / "config").c_str(), 1);
        InitDataFolders();
    }

private:
    ScopedTempFolder m_home;
    std::filesystem::path m_folder;
    std::vector<backup_builder::ManifestDbFile> m_files;
};

// The window over the scan's record store and the scan library of the program folder.
class ScannedBackupTest : public MainFrameTest {
protected:
    template <class Frame = TestMainFrame>
    Frame& OpenWithStore()
    {
        MainFrameParts parts = Parts();
        parts.resultStore = std::make_unique<RealRecordStore>();
        auto* frame = new Frame(std::move(parts));
        m_hwnd = frame->Create(nullptr, L"Tessaly", WS_VISIBLE, 0);
        EXPECT_NE(m_hwnd, nullptr);
        test::PumpPending();
        m_frame = frame;
        return *frame;
    }
    // The window over the finished backup, which it opens from the computer's list and scans
    // to its end (IsScanFinished tells whether it got there).
    template <class Frame = TestMainFrame>
    Frame& OpenAndScan(ComputerBackup& backup)
    {
        LoadDeviceLibrary();
        backup.Finish();
        Frame& frame = OpenWithStore<Frame>();
        ScanTheOnlyBackup();
        return frame;
    }
    void ScanTheOnlyBackup()
    {
        static_cast<COptionUI*>(Find(L"iTunes-Recovery"))->Activate();
        test::PumpPending();
        ASSERT_EQ(List(L"listBackup")->GetCount(), 1);
        dynamic_cast<CButtonUI*>(m_frame->m_pm.FindSubControlByName(List(L"listBackup")->GetItemAt(0), L"btnSelectBackup"))
            ->Activate();
        test::PumpPending();
        Click(L"btnBackup");
        ASSERT_TRUE(PumpUntil([&] { return m_frame->IsScanFinished(); }, 60));
    }
    CResultStore& Store() { return *RecordPagesProbe::Store(*m_frame)->Records(); }
    CListUI* List(const wchar_t* name) { return dynamic_cast<CListUI*>(Find(name)); }
    std::wstring RowText(const wchar_t* list, int row, const wchar_t* control)
    {
        CControlUI* found = m_frame->m_pm.FindSubControlByName(List(list)->GetItemAt(row), control);
        return found != nullptr ? found->GetText() : L"(missing)";
    }
};

}  // namespace mainframe_test
