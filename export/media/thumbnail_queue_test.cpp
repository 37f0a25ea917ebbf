// The thumbnail queue: a HEIC photo through its stored thumbnail, made in memory from the
// checked backup file, pictures that cannot be read and jobs outside the backup (sent
// without a picture), and Clear while the worker waits inside a send.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <filesystem>
#include <thread>

#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/window_messages.h"
#include "export/files/tests/test_backup_files.h"
#include "platform/bitmap/tests/encoded_pictures.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"
#include "scan/stores/media_result_store.h"
#include "scan/stores/tests/fake_result_owner.h"
#include "scan/stores/tests/store_test_window.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Delivered {
    std::wstring fileName;
    int width = 0;
    int height = 0;
    int bitmapWidth = 0;
};

class thumbnail_queue : public testing::Test {
protected:
    void SetUp() override
    {
        theBackupFolder = Utf8ToWide(backup.Path()) + L"/";
        TempWorkFolder = Utf8ToWide(work.Path());
        owner.window = window.GetHWND();
        window.onMessage = [this](UINT msg, WPARAM wParam, LPARAM) {
            if (msg != WM_THUMB_READY) return LRESULT{0};
            auto* job = reinterpret_cast<HeicPreviewJob*>(wParam);
            const Bitmap taken = std::move(job->bitmap);  // the receiver takes the bitmap over
            delivered.push_back({job->fileName, job->width, job->height, taken.Width()});
            tempFilesDuringSends.push_back(std::distance(fs::directory_iterator(work.Path()), {}));
            return LRESULT{0};
        };
    }
    void TearDown() override
    {
        store.Clear();
        theBackupFolder.clear();
        TempWorkFolder.clear();
    }

    // A job for a file of the backup written under a backup file name.
    HeicPreviewJob Job(const std::string& fileName, const std::string& bytes, int box = 100)
    {
        const std::string name = TestBackupFileName(++jobs);
        backup.Write(name, bytes);
        HeicPreviewJob job;
        job.sourcePath = theBackupFolder + Utf8ToWide(name);
        job.fileName = Utf8ToWide(fileName);
        job.width = box;
        job.height = box;
        return job;
    }
    bool WaitFor(std::size_t count) { return window.PumpUntil([&] { return delivered.size() >= count; }); }

    ScopedTempFolder backup;
    ScopedTempFolder work;
    StoreTestWindow window;
    FakeResultOwner owner;
    CMediaResultStore store{&owner};
    std::vector<Delivered> delivered;
    std::vector<long> tempFilesDuringSends;
    unsigned jobs = 0;
};

std::string Read(const std::string& path) { return ScopedTempFolder::Read(path); }

std::string Jpeg(int width, int height)
{
    const auto bytes = encoded_pictures::EncodeJpeg(cv::Mat(height, width, CV_8UC3, cv::Scalar(50, 100, 150)));
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(thumbnail_queue, MakesThumbnailsAndSendsWhatItCouldNotReadWithoutAPicture)
{
    const std::string arrow = Read(std::string(TESSALY_TESTDATA_DIR) + "/heic/arrow.heic");
    store.QueueThumbnailJobs({Job("IMG_3.HEIC", arrow), Job("broken.jpg", "not a picture"), Job("IMG_4.JPG", Jpeg(400, 200)),
                              Job("IMG_5.heic", "not a HEIC either")});
    // A job whose source is no file of the backup, or a backup name that is a link.
    const ScopedTempFolder elsewhere;
    const std::string picture = elsewhere.Write("x.jpg", Jpeg(10, 10));
    HeicPreviewJob outside = Job("x.jpg", "");
    outside.sourcePath = Utf8ToWide(picture);
    HeicPreviewJob linked = Job("y.jpg", "");
    fs::remove(WideToUtf8(linked.sourcePath));
    fs::create_symlink(picture, WideToUtf8(linked.sourcePath));
    store.QueueThumbnailJobs({outside, linked, Job("last.png", Jpeg(20, 30))});

    ASSERT_TRUE(WaitFor(7));
    DuiLib::test::PumpPending();
    ASSERT_EQ(delivered.size(), 7u) << "every job is answered, in order";
    EXPECT_EQ(delivered[0].fileName, L"IMG_3.HEIC");
    EXPECT_EQ(delivered[0].width, 75) << "the stored 240 x 320 thumbnail, fitted into 100 x 100";
    EXPECT_EQ(delivered[0].height, 100);
    EXPECT_EQ(delivered[0].bitmapWidth, 75);
    EXPECT_EQ(tempFilesDuringSends[0], 0) << "no file is written in the work folder";
    EXPECT_EQ(delivered[2].fileName, L"IMG_4.JPG");
    EXPECT_EQ(delivered[2].height, 50);
    EXPECT_EQ(delivered[6].fileName, L"last.png");
    EXPECT_EQ(delivered[6].bitmapWidth, 20);
    // Unreadable pictures and refused sources come without a picture.
    for (std::size_t i : {1u, 3u, 4u, 5u}) EXPECT_EQ(delivered[i].bitmapWidth, 0) << WideToUtf8(delivered[i].fileName);
    EXPECT_EQ(std::distance(fs::directory_iterator(work.Path()), {}), 0) << "nothing is left in the work folder";
}

TEST_F(thumbnail_queue, ClearWhileTheWorkerWaitsInsideASendAndABatchAfterIt)
{
    std::vector<HeicPreviewJob> batch;
    for (int i = 0; i < 20; ++i) batch.push_back(Job("p" + std::to_string(i) + ".jpg", Jpeg(64, 64)));
    store.QueueThumbnailJobs(batch);
    // The UI thread does not pump for a while: the worker gets stuck in its first send.
    std::this_thread::sleep_for(200ms);
    store.Clear();
    EXPECT_LE(delivered.size(), 1u) << "nothing is sent once the quit flag is set";

    const std::size_t before = delivered.size();
    store.QueueThumbnailJobs({Job("after.jpg", Jpeg(8, 8))});
    ASSERT_TRUE(WaitFor(before + 1)) << "a new batch builds a new queue";
    EXPECT_EQ(delivered.back().fileName, L"after.jpg");
}

}  // namespace
