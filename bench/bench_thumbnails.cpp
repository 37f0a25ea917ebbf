// bench_thumbnails: lists 50 HEIC photos on the photo page of a headless main window and
// prints thumb_ratio (the time until the 50th picture shows, over the time Debian's
// heif-thumbnailer -s 128 takes for the same files one after another in the same run) and
// ui_block_max_ms (the longest window-message handler meanwhile). Goals: at most 1.5 and 50.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/program_bench.h"
#include "foundation/settings/window_messages.h"
#include "platform/duilib/core/message_loop.h"
#include "platform/duilib/core/test_support.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "ui/mainframe/main_frame.h"
#include "ui/mainframe/tests/media_backup.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The window, timing every handler of the messages the thumbnails come by.
class BenchFrame : public CMainFrame {
public:
    int thumbnails = 0;
    double longestMs = 0;

protected:
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override
    {
        const Clock::time_point start = Clock::now();
        const LRESULT result = CMainFrame::HandleCustomMessage(msg, wParam, lParam, handled);
        longestMs = std::max(longestMs, MillisecondsSince(start));
        if (msg == WM_THUMB_READY) ++thumbnails;
        return result;
    }
};

}  // namespace

int main()
{
    constexpr int kPhotos = 50;
    const std::string fixtures[] = {"arrow.heic", "pug.heic", "zPug_3.heic"};
    StartupSandbox sandbox;
    StartBenchProgram(sandbox);
    if (!OpenBenchSkin()) return 1;
    DuiLib::CUiMessageLoop::Get().BindUiThread();
    MediaBackup media;
    std::string bytes[3];
    for (int i = 0; i < 3; ++i) bytes[i] = ScopedTempFolder::Read(std::string(TESSALY_TESTDATA_DIR) + "/heic/" + fixtures[i]);
    for (int i = 0; i < kPhotos; ++i) {
        media.Record(MediaKindPicture, "Camera Roll", "IMG_" + std::to_string(i) + ".HEIC", &bytes[i % 3], kPhotos);
    }

    // The reference: the same files, one after another.
    ScopedTempFolder out;
    const Clock::time_point referenceStart = Clock::now();
    for (int i = 0; i < kPhotos; ++i) {
        const std::string command = "heif-thumbnailer -s 128 '" + media.File(TestBackupFileName(i + 1)) + "' '" +
                                    out.File("t" + std::to_string(i) + ".png") + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "heif-thumbnailer failed (package heif-thumbnailer)\n");
            return 1;
        }
    }
    const double referenceMs = MillisecondsSince(referenceStart);

    auto* frame = new BenchFrame;
    const HWND window = frame->Create(nullptr, L"Tessaly", DuiLib::WS_VISIBLE, 0);
    DuiLib::test::PumpPending();
    frame->SelectTabPage(1, L"tabMain");
    frame->SelectTabPage(11, L"tabScanResult");
    DuiLib::test::PumpPending();
    frame->longestMs = 0;
    const Clock::time_point start = Clock::now();
    media.Deliver(*frame, DataTypePhoto);
    while (frame->thumbnails < kPhotos && MillisecondsSince(start) < 60000) DuiLib::PumpMessageOnce(10);
    const double listMs = MillisecondsSince(start);
    const bool complete = frame->thumbnails == kPhotos;
    const double longestMs = frame->longestMs;
    frame->GetMediaStore().Clear();
    DuiLib::DestroyWindow(window);
    DuiLib::test::PumpPending();
    DuiLib::CUiMessageLoop::Get().TakeQuit();
    if (!complete) {
        std::fprintf(stderr, "too few thumbnails arrived of %d\n", kPhotos);
        return 1;
    }
    std::printf("photos: %d\nlist_ms: %.1f\nreference_ms: %.1f\nthumb_ratio: %.2f\nui_block_max_ms: %.1f\n", kPhotos,
                listMs, referenceMs, listMs / referenceMs, longestMs);
    return 0;
}
