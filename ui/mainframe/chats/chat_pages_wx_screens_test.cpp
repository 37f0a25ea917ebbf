// Pictures of the WeChat chat page for people to look at (build/screens/chat_wx_<code>.png
// and, at 150 DPI, chat_wx150_<code>.png): the chats of the first WeChat account and its
// chat with a message of every type, in every UI language.
#include <filesystem>

#include "foundation/ui/tests/skinned_display_test.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "ui/mainframe/chats/tests/wx_chat_fixture.h"

namespace mainframe_test {
namespace {

class chat_pages_wx_screens : public WxChatTest {
protected:
    void SetUp() override
    {
        if (!InitDisplayBackend()) return test::FailOrSkipWithoutDisplay();
        WxChatTest::SetUp();
    }
};

TEST_F(chat_pages_wx_screens, WeChatPageWithEveryMessageTypeInEveryLanguage)
{
    for (int scale : {100, 150}) {
        const std::string name = scale == 100 ? "chat_wx" : "chat_wx150";
        ForEachUiLanguageScreen(name, [&](const std::string& path) {
            CPaintManagerUI::SetAllDPI(scale);
            ChatFrame& frame = OpenWxChats();
            frame.SetWindowPos(0, 0, 1100 * scale / 100, 720 * scale / 100, 0);
            test::RunUntilIdle();
            SelectChat(0);
            test::RunUntilIdle();
            EXPECT_TRUE(RenderWindowToPng(m_hwnd, path));
            EXPECT_GT(std::filesystem::file_size(path), 1000u);
            DestroyWindow(m_hwnd);
            test::PumpPending();
            CUiMessageLoop::Get().TakeQuit();
            CPaintManagerUI::SetAllDPI(100);
        });
    }
}

}  // namespace
}  // namespace mainframe_test
