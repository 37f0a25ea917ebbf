// Pictures of the WhatsApp chat page for people to look at (build/screens/chat_wa_<code>.png
// and, at 150 DPI, chat_wa150_<code>.png): the chats of the WhatsApp fixture and a chat with
// a bubble of every kind, in every UI language.
#include <filesystem>

#include "foundation/ui/tests/skinned_display_test.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "ui/mainframe/chats/tests/wa_chat_fixture.h"

namespace mainframe_test {
namespace {

class chat_pages_screens : public WaChatTest {
protected:
    void SetUp() override
    {
        if (!InitDisplayBackend()) return test::FailOrSkipWithoutDisplay();
        WaChatTest::SetUp();
    }
};

TEST_F(chat_pages_screens, WhatsAppPageWithEveryBubbleKindInEveryLanguage)
{
    // one message of each kind, sent and received in turn
    const std::int32_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 8, 10000, 10000, 0};
    BuiltChat every(static_cast<int>(std::size(kinds)), "Every kind 🎉 每种", nullptr);
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        WaMessageRecord& m = every.messages[i];
        m.kind = kinds[i];
        m.outgoing = static_cast<std::uint8_t>(i % 2);
        m.videoCall = static_cast<std::uint8_t>(i == 9);
        m.senderName = m.outgoing != 0 ? nullptr : "Zhang Wei 张伟";
        m.text = i == 0 ? "Hello! 你好 🎉 Are we still on for tomorrow?" : "A longer message that wraps over more than one line "
                                                                  "so that the bubble shows its measured height.";
        m.mediaPath = kWhatsAppPicture1.c_str();
        m.card = "Dave Example";
        m.location = "35.638504, -78.876053";
        m.fileName = "Quarterly report.pdf";
    }
    for (int scale : {100, 150}) {
        const std::string name = scale == 100 ? "chat_wa" : "chat_wa150";
        ForEachUiLanguageScreen(name, [&](const std::string& path) {
            CPaintManagerUI::SetAllDPI(scale);
            ChatFrame& frame = OpenChats();
            frame.SetWindowPos(0, 0, 1100 * scale / 100, 720 * scale / 100, 0);
            every.chat.next = FirstChat();
            frame.OnScanResult(DataTypeWaChat, &every.chat);
            test::RunUntilIdle();
            List(L"listFriend_WaChat")->SelectItem(0);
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
