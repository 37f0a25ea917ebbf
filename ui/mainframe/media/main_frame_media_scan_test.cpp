// The photo page over a real scan: a backup on the computer whose camera roll holds the
// repository's HEIC photos (and one JPEG) under 120 names, scanned by the scan library. The
// list grows 50 rows at a time, each listed row gets its thumbnail once, and the recovery
// writes exactly the ticked photos, HEIC as it is or converted to JPEG by the setting.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "export/heic2jpeg.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/app_settings.h"
#include "platform/duilib/controls/picture.h"
#include "platform/testing/scoped_temp_folder.h"
#include "scan/data_type.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/tests/local_backup_scan.h"
#include "ui/mainframe/tests/main_frame_fixture.h"
#include "ui/mainframe/tests/media_backup.h"

namespace mainframe_test {
namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 120;
constexpr int kPhotoPage = 11;

std::string Fixture(const char* name)
{
    return ScopedTempFolder::Read(std::string(TESSALY_TESTDATA_DIR) + "/heic/" + name);
}

// The JPEG the recovery makes of a HEIC photo.
std::string JpegOf(const std::string& heic)
{
    unsigned char* jpeg = nullptr;
    std::uint64_t size = 0;
    int rotation = 0;
    if (HeicBufferToJpegBuffer(reinterpret_cast<const unsigned char*>(heic.data()), heic.size(), &jpeg, &size, false,
                               &rotation) != 0)
        return {};
    std::string bytes(reinterpret_cast<const char*>(jpeg), static_cast<std::size_t>(size));
    std::free(jpeg);
    return bytes;
}

// Every file below the folder by its path relative to it, with its bytes.
std::map<std::string, std::string> FilesBelow(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        files[fs::relative(entry.path(), folder).string()] = ScopedTempFolder::Read(entry.path().string());
    }
    return files;
}

class media_pages_scanned : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        if (HasFatalFailure()) return;
        LoadDeviceLibrary();
        m_arrow = Fixture("arrow.heic");
        m_pug = Fixture("pug.heic");
        m_small = Fixture("zPug_3.heic");
        m_jpeg = JpegOf(m_arrow);
        ASSERT_FALSE(m_jpeg.empty());
        // One day of the camera roll: the photos come in name order in one group.
        std::vector<LocalBackupFile> files;
        for (int i = 1; i <= kPhotos; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), i == 60 ? "IMG_%04d.JPG" : "IMG_%04d.HEIC", i);
            const std::string& bytes = i == 1 ? m_arrow : i == 2 ? m_pug : i == 60 ? m_jpeg : m_small;
            files.push_back({"CameraRollDomain", std::string("Media/DCIM/100APPLE/") + name, bytes});
        }
        m_backup = WriteLocalBackup(m_sandbox->ConfigHome(), "00008030001a2b3c4d5e6f00112233445566aabb", files);
        ASSERT_FALSE(m_backup.empty());
        m_backupFiles = FilesBelow(m_backup);

        MainFrameParts parts = Parts();
        parts.scanLibraryPath.clear();
        m_counting = new ThumbCountingFrame(std::move(parts));
        m_hwnd = m_counting->Create(nullptr, L"Tessaly", WS_VISIBLE, 0);
        test::PumpPending();
        m_frame = m_counting;
        ASSERT_TRUE(ScanFirstLocalBackup(*m_counting));
        m_frame->SelectTabPage(kPhotoPage, L"tabScanResult");
        test::PumpPending();
    }

    CThumbTreeList* Photos() { return dynamic_cast<CThumbTreeList*>(Find(L"listPhotoThumb")); }
    // The one group's rows in list order.
    const std::vector<std::unique_ptr<TreeListNode>>& Rows() { return Photos()->GetRoot()->children.front()->children; }
    void ScrollToEnd()
    {
        m_frame->m_pm.SendNotify(Photos(), L"scroll", 500, 500);
        test::PumpPending();
    }
    static CPictureUI* PictureOf(const TreeListNode& row)
    {
        return dynamic_cast<CPictureUI*>(static_cast<CContainerUI*>(row.row)->FindSubControl(L"pic"));
    }
    void Tick(int row)
    {
        auto* box = dynamic_cast<CButtonUI*>(static_cast<CContainerUI*>(Rows()[row]->row)->FindSubControl(L"cbThumb"));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->Activate());
        test::PumpPending();
    }
    // Recovers into a new folder and returns what was written there.
    std::map<std::string, std::string> Recover()
    {
        ScopedTempFolder target;
        m_counting->nextFolder = Utf8ToWide(target.Path());
        BoxAnswerer finalQuestion(L"btnClose");
        Click(L"btnRecovery");
        EXPECT_EQ(finalQuestion.Texts().size(), 1u);
        return FilesBelow(target.Path());
    }

    ThumbCountingFrame* m_counting = nullptr;
    fs::path m_backup;
    std::map<std::string, std::string> m_backupFiles;
    std::string m_arrow, m_pug, m_small, m_jpeg;
};

TEST_F(media_pages_scanned, TheListGrowsFiftyAtATimeAndEachListedRowGetsItsThumbnailOnce)
{
    ASSERT_EQ(Photos()->GetRoot()->children.size(), 1u);  // one day, one group
    EXPECT_EQ(m_frame->GetMediaStore().Count(DataTypePhoto), static_cast<std::size_t>(kPhotos));
    for (const int listed : {50, 100, 120, 120}) {
        SCOPED_TRACE(listed);
        ASSERT_EQ(Rows().size(), static_cast<std::size_t>(listed));
        // The queue hands over one thumbnail per listed row, none for the rows not listed.
        ASSERT_TRUE(PumpUntil([&] { return m_counting->thumbnails >= listed; }, 120));
        for (int i = 0; i < 20; ++i) test::PumpPending();
        EXPECT_EQ(m_counting->thumbnails, listed);
        for (std::size_t i = 0; i < Rows().size(); ++i) {
            CPictureUI* picture = PictureOf(*Rows()[i]);
            ASSERT_NE(picture, nullptr);
            const Bitmap* bitmap = picture->GetBitmap();
            ASSERT_NE(bitmap, nullptr) << "row " << i;
            EXPECT_GT(bitmap->Width(), 0);
            EXPECT_LE(bitmap->Width(), 200);
            EXPECT_LE(bitmap->Height(), 152);
            EXPECT_FALSE(static_cast<CContainerUI*>(Rows()[i]->row)->FindSubControl(L"txtLoading")->IsSelfVisible());
        }
        ScrollToEnd();
    }
    EXPECT_EQ(FilesBelow(m_backup), m_backupFiles);  // the backup is only read
}

TEST_F(media_pages_scanned, TheRecoveryWritesExactlyTheTickedPhotosAsTheSettingAsks)
{
    ScrollToEnd();
    ScrollToEnd();
    ASSERT_EQ(Rows().size(), static_cast<std::size_t>(kPhotos));
    // From each of the three batches; a HEIC with a thumbnail, a large one, a small one, the JPEG.
    for (const int row : {0, 1, 2, 59, 119}) Tick(row);
    std::map<int, int> counts;
    m_frame->GetMediaStore().CountSelected(counts);
    ASSERT_EQ(counts, (std::map<int, int>{{static_cast<int>(DataTypePhoto), 5}}));

    const fs::path folder = fs::path(WideToUtf8(LoadLangString(L"RecoverFile", L"UI"))) /
                            WideToUtf8(LoadLangString(DataTypeLangKey(DataTypePhoto), L"UI"));
    auto in = [&](const char* name) { return (folder / name).string(); };
    struct Case {
        int heic2Jpg;
        std::map<std::string, std::string> files;
    };
    const Case cases[] = {
        {0,
         {{in("IMG_0001.heic"), m_arrow},
          {in("IMG_0002.heic"), m_pug},
          {in("IMG_0003.heic"), m_small},
          {in("IMG_0060.jpg"), m_jpeg},
          {in("IMG_0120.heic"), m_small}}},
        {1,
         {{in("IMG_0001.jpg"), m_jpeg},
          {in("IMG_0002.jpg"), JpegOf(m_pug)},
          {in("IMG_0003.jpg"), JpegOf(m_small)},
          {in("IMG_0060.jpg"), m_jpeg},
          {in("IMG_0120.jpg"), JpegOf(m_small)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heic2Jpg);
        // The photo page's own option sets the conversion.
        if (theSettings.heic2Jpg != c.heic2Jpg) Click(L"optHeic2Jpg");
        ASSERT_EQ(theSettings.heic2Jpg, c.heic2Jpg);
        const std::map<std::string, std::string> written = Recover();
        EXPECT_EQ(written.size(), c.files.size());
        for (const auto& [name, bytes] : c.files) {
            const auto found = written.find(name);
            ASSERT_NE(found, written.end()) << name;
            EXPECT_TRUE(found->second == bytes) << name << " differs";
        }
    }
    EXPECT_EQ(FilesBelow(m_backup), m_backupFiles);
}

}  // namespace
}  // namespace mainframe_test
