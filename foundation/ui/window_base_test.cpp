// Headless parts of the window base, the page openers and the message-pumping wait.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/settings/app_settings.h"
#include "foundation/diagnostics/log.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/my_base_window.h"
#include "foundation/system/os_version.h"
#include "foundation/settings/process_values.h"
#include "platform/text/utf.h"
#include "foundation/ui/web_pages.h"
#include "platform/duilib/controls/container.h"
#include "platform/duilib/core/test_support.h"
#include "platform/sync/event.h"

using namespace DuiLib;

namespace {

// Test window with an inline 400 by 300 layout holding a "DlgFrame" container, which counts its
// InitWindow calls.
class XmlBaseWindow : public MyBaseWindow {
public:
    DuiLib::CDuiString GetSkinFile() override
    {
        return LR"(<Window size="400,300"><VerticalLayout name="DlgFrame"/></Window>)";
    }
    void InitWindow(TNotifyUI&) override { ++initCount; }
    int initCount = 0;
};

TEST(MyBaseWindowTest, ResizeClientScalesAndKeepsSidesGivenAsMinusOne)
{
    struct Case {
        int scale, width, height;
        SIZE expected;
    };
    // First case: at 150 % the 400 by 300 layout gives a 600 by 450 client. Width -1 keeps 600,
    // and height 300 scales to 450. Fourth case: 1000 by 600 at 125 % gives 1250 by 750.
    const Case cases[] = {{150, -1, 300, {600, 450}}, {150, 200, -1, {300, 450}}, {100, 560, 350, {560, 350}},
                          {125, 1000, 600, {1250, 750}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        // The scale is set before each window is created, so the layout size itself is scaled too.
        CPaintManagerUI::SetAllDPI(c.scale);
        XmlBaseWindow window;
        window.Create(nullptr, L"", kDialogStyle, 0, 0, 0, 0, 0);
        // Handles the messages queued since Create before the window is resized and measured.
        test::PumpPending();
        window.ResizeClient(c.width, c.height, SWP_NOMOVE);
        RECT client = window.GetClientRect();
        // The client rectangle starts at 0,0, so right and bottom are its width and height.
        EXPECT_EQ((SIZE{client.right, client.bottom}), c.expected);
        window.DestroyWindow();
    }
    // Restores 100 % so that later tests see the default scale.
    CPaintManagerUI::SetAllDPI(100);
}

TEST(MyBaseWindowTest, SettingsFrameTheDialogAndSwitchTheShadow)
{
    // Each pass sets both settings to the same value and checks that it drives the shadow, the
    // inset and the border size alike.
    for (int setting : {0, 1}) {
        SCOPED_TRACE(setting);
        theSettings.showDlgBorder = setting;
        theSettings.enableShadow = setting;
        XmlBaseWindow window;
        // The shadow is decided in the constructor, so it is checked before Create.
        EXPECT_EQ(window.IsShadowEnabled(), setting != 0);
        window.Create(nullptr, L"", kDialogStyle, 0, 0, 0, 0, 0);
        test::PumpPending();
        auto* frame = dynamic_cast<CContainerUI*>(window.m_pm.FindControl(L"DlgFrame"));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetInset(), (RECT{setting, setting, setting, setting}));
        EXPECT_EQ(frame->GetBorderSize(), (RECT{setting, setting, setting, setting}));
        // InitWindow ran exactly once for this window.
        EXPECT_EQ(window.initCount, 1);
        // WM_CLOSE destroys the window at once.
        HWND hwnd = window.GetHWND();
        ::SendMessage(hwnd, WM_CLOSE, 0, 0);
        // OnClose destroys the window synchronously, so the handle is already invalid when
        // SendMessage returns.
        EXPECT_FALSE(::IsWindow(hwnd));
    }
    // Puts the shared settings back to border off and shadow on.
    theSettings.showDlgBorder = 0;
    theSettings.enableShadow = 1;
}

TEST(WebPagesTest, AddressesPerKind)
{
    SetWebPageAddresses([] { return WebPageAddresses{L"https://h/", L"https://e/", L"https://c/"}; });
    const std::pair<int, std::wstring> cases[] = {{2, L"https://e/"}, {1, L"https://h/"}, {7, L"https://h/"}};
    for (const auto& [kind, address] : cases) EXPECT_EQ(HelpPageAddress(kind), address) << kind;
    // Clearing the source makes every address empty.
    SetWebPageAddresses({});
    EXPECT_EQ(HelpPageAddress(1), L"");
}

TEST(WebPagesTest, AnEmptyAddressIsLoggedAndNotOpened)
{
    // A per-process file name keeps parallel test processes from writing into one log.
    std::filesystem::path log = std::filesystem::temp_directory_path() / ("pages" + std::to_string(getpid()) + ".log");
    SetLogFilePath(Utf8ToWide(log.string()));
    OpenUrl(L"", nullptr);
    // The test expects the chat address to be empty here too, so this call should log the second
    // "no address" line.
    OpenChatPage(nullptr);
    SetLogFilePath(L"");
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::string lines = text.str();
    std::size_t count = 0;
    // Counts occurrences by searching again from one character past each hit.
    for (std::size_t at = lines.find("no address"); at != std::string::npos; at = lines.find("no address", at + 1)) ++count;
    EXPECT_EQ(count, 2u);
    std::filesystem::remove(log);
}

TEST(WaitWithMessagePumpTest, ReturnsOnTheEventOrTheTimeOut)
{
    // A null event returns at once, despite the long time-out.
    WaitWithMessagePump(nullptr, 60000);  // at once

    XmlBaseWindow window;
    window.Create(nullptr, L"", kDialogStyle, 0, 0, 0, 0, 0);
    test::PumpPending();
    bool dispatched = false;
    // The task is posted before the first wait, so whether it has run shows which waits pumped
    // messages.
    PostToUiThread([&dispatched] { dispatched = true; });
    Event signalled(Event::ResetMode::Manual, true);
    WaitWithMessagePump(&signalled, 60000);
    // An event that is already set returns without pumping, so the posted task has not run yet.
    EXPECT_FALSE(dispatched) << "a set event returns before any message";

    Event never(Event::ResetMode::Manual, false);
    auto start = std::chrono::steady_clock::now();
    // The event is never set, so this wait lasts the full 50 ms, and the pump runs the posted task
    // meanwhile.
    WaitWithMessagePump(&never, 50);
    EXPECT_TRUE(dispatched) << "messages are handled while waiting";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    window.DestroyWindow();
}

}  // namespace
