// The scan as the main window drives it, over a stand-in scan library that plays a script:
// pausing, stopping, the end of the scan and the way back to the start.
#include <gtest/gtest.h>

#include "foundation/language/language_text.h"
#include "foundation/settings/window_messages.h"
#include "platform/dynlib/dynamic_library.h"
#include "scan/tests/fake_scan_library.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

namespace mainframe_test {
namespace {

class MainFrameScan : public MainFrameTest {
protected:
    void ConnectDevice()
    {
        auto info = std::make_unique<DeviceConnectInfo>();
        info->device = reinterpret_cast<void*>(std::uintptr_t{0x5A});
        info->DeviceName = L"Mia's iPhone";
        PostPayload(m_hwnd, WM_DEVICE_INFO, std::move(info));
        test::PumpPending();
    }
};

TEST_F(MainFrameScan, APausedScanStopsAndTheWayBackReadiesTheResultView)
{
    DynamicLibrary library;
    ASSERT_TRUE(library.Open(FAKE_SCAN_LIBRARY_PATH)) << library.Error();
    FakeScanScript* script = reinterpret_cast<FakeScanScript* (*)()>(library.Symbol("FakeScanLibraryScript"))();
    script->Reset();
    script->allowedChains = 0;  // the scan waits until the test lets a chain go
    MainFrameParts parts = Parts();
    parts.scanLibraryPath = FAKE_SCAN_LIBRARY_PATH;
    TestMainFrame& frame = Open(std::move(parts));
    ConnectDevice();
    Post(WM_MANIFEST_PARSED, 0, 1);
    EXPECT_EQ(Page(L"tabMain"), 1);
    ASSERT_TRUE(PumpUntil([&] { return script->startCount == 1; }));
    Click(L"btnPauseScan");
    EXPECT_FALSE(Shown(L"btnPauseScan"));
    EXPECT_TRUE(Shown(L"btnResumeScan"));
    script->allowedChains = 1;  // the paused scan blocks in this chain's callback
    Click(L"btnStopScan");
    EXPECT_EQ(script->stopModes, std::vector<int>{0});
    // The stop releases the blocked callback; the resume button stays until the area goes.
    EXPECT_TRUE(Shown(L"btnResumeScan"));
    ASSERT_TRUE(PumpUntil([&] { return frame.IsScanFinished(); }));
    EXPECT_FALSE(Shown(L"ScanProgressLay"));
    EXPECT_EQ(Find(L"mobileInformationBg")->GetBkImage(), L"file='../default/icon/ok.png'");
    EXPECT_EQ(Find(L"mobileInformationTip")->GetText(), LoadLangString(L"ScanSucTip", L"UI"));

    Click(L"btnGoBack");
    EXPECT_TRUE(frame.IsScanCancelled());
    EXPECT_FALSE(frame.IsScanFinished());
    EXPECT_EQ(frame.GetResultPage(), -1);
    EXPECT_EQ(frame.GetResultsMask(), 0u);
    EXPECT_EQ(m_log->resets, 1);
    EXPECT_EQ(Page(L"tabMain"), 0);
    EXPECT_EQ(Page(L"tabBackup"), 3);  // the device is still there
    EXPECT_TRUE(Shown(L"RecoverySource"));
    EXPECT_TRUE(Shown(L"ScanProgressLay"));
    EXPECT_TRUE(Shown(L"btnPauseScan"));
    EXPECT_FALSE(Shown(L"btnResumeScan"));
    EXPECT_EQ(Find(L"mobileInformationBg")->GetBkImage(), L"file='../default/icon/warn.png'");
    EXPECT_EQ(Find(L"mobileInformationTip")->GetText(), LoadLangString(L"ScanningTip", L"UI"));
    // A chain still on its way is dropped.
    Post(WM_SCAN_DATA, 0, 0);
    EXPECT_FALSE(frame.IsScanFinished());
}

}  // namespace
}  // namespace mainframe_test
