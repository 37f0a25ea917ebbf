// The player window over a movie whose video decoder is missing, played by the real file
// player into fake sinks: the failure page with the player's code, and "btnGetDecode" handing
// the decoder installer the details of the missing plug-in; what the installer reports
// (its pages, the installed pack, the replay) reaches the window.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/media/media_player_wnd.h"
#include "dialogs/media/tests/media_clips.h"
#include "dialogs/media/tests/player_window_fixture.h"
#include "platform/duilib/controls/layouts.h"

using namespace DuiLib;

namespace {

struct InstallerLog {
    std::vector<int> modes;
    std::vector<std::string> missing;  // the player's missing plug-ins when it started
};

// Stands for the decoder pack installer: it notes its start and reports as the real one
// does once the pack is in (the installing page, the pack flag, the replay).
class FakeInstaller final : public IDecoderInstaller {
public:
    FakeInstaller(CMediaPlayerWnd& window, std::shared_ptr<InstallerLog> log) : m_window(window), m_log(std::move(log)) {}
    void Start(int mode) override
    {
        m_log->modes.push_back(mode);
        m_log->missing = m_window.Player()->MissingPluginDetails();
        ::PostMessage(m_window.GetHWND(), WM_SELECT_CAPTION_PAGE, 5, 0);
        DecoderPackInstalled.store(true);
        m_window.RequestReplay();
    }

private:
    CMediaPlayerWnd& m_window;
    std::shared_ptr<InstallerLog> m_log;
};

GstElement* FakeSink() { return gst_element_factory_make("fakesink", nullptr); }

class media_player_decoder : public media_test::PlayerWindowTest {
protected:
    void TearDown() override
    {
        window_.reset();
        DecoderPackInstalled.store(false);
        media_test::PlayerWindowTest::TearDown();
    }
    int Page() { return dynamic_cast<CTabLayoutUI*>(window_->m_pm.FindControl(L"tabCaption"))->GetCurSel(); }

    std::shared_ptr<InstallerLog> log_ = std::make_shared<InstallerLog>();
    std::unique_ptr<CMediaPlayerWnd> window_;
};

TEST_F(media_player_decoder, a_movie_without_its_decoder_leads_to_the_decoder_installer)
{
    const std::string clip = backup_.File("IMG_0001.MOV");
    ASSERT_TRUE(media_test::MakeUndecodableClip(clip)) << "the clip could not be made (GStreamer plug-ins missing?)";
    MediaPlayerParts parts;
    parts.filePlayer = [] {
        auto player = std::make_unique<CMemPlayer>();
        player->SetSinkFactory({FakeSink, FakeSink});
        return player;
    };
    parts.installer = [this](CMediaPlayerWnd& window) { return std::make_unique<FakeInstaller>(window, log_); };
    window_ = std::make_unique<CMediaPlayerWnd>(std::move(parts));
    window_->SetMedia(1, Utf8ToWide(clip), L"MOV");
    window_->Create(parent_.GetHWND(), L"", 0x10CB0000u, 0x110);
    // The player has answered once the failure code is shown.
    ASSERT_TRUE(test::PumpUntil([this] { return !window_->GetDlgItemTextW(L"errCode").empty(); }, 20000));
    test::PumpPending();
    EXPECT_EQ(Page(), 2);
    EXPECT_EQ(window_->GetDlgItemTextW(L"errCode"), L"Failed " + std::to_wstring(kMediaNoDecoder));
    ASSERT_FALSE(window_->Player()->MissingPluginDetails().empty());
    EXPECT_TRUE(log_->modes.empty());

    TNotifyUI click;
    click.sType = L"click";
    click.pSender = window_->m_pm.FindControl(L"btnGetDecode");
    ASSERT_NE(click.pSender, nullptr);
    window_->Notify(click);
    EXPECT_EQ(Page(), 4);  // downloading, until the installer tells more
    ASSERT_EQ(log_->modes, std::vector<int>{3});
    EXPECT_EQ(log_->missing, window_->Player()->MissingPluginDetails());
    EXPECT_NE(log_->missing.front().find("decoder-video/"), std::string::npos) << log_->missing.front();
    test::PumpPending();
    EXPECT_EQ(Page(), 5);
    EXPECT_TRUE(window_->ReplayRequested());
}

}  // namespace
