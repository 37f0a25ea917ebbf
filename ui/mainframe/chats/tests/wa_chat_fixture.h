// The WhatsApp chat page's tests: the main window over a backup that holds the repository's
// WhatsApp fixture (the first picture with a ".thumb", the second without) and the records
// of a real scan of it, with the photo preview and the media player recorded.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/language/language_text.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/window_messages.h"
#include "scan/data_type.h"
#include "scan/scanmanager/media/media_test_support.h"
#include "scan/scanmanager/whatsapp/whatsapp_scan.h"
#include "scan/scanmanager/whatsapp/whatsapp_test_support.h"
#include "ui/lists/sms_element.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/chats/tests/chat_test_pictures.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

namespace mainframe_test {

// The window over the fixture's backup, with the preview and the player recorded.
class ChatFrame : public TestMainFrame {
public:
    using TestMainFrame::TestMainFrame;
    IFileParser* GetFileParser() override { return parser; }
    void OpenChatPicture(const std::wstring& file) override { opened.push_back(L"picture " + file); }
    void OpenChatMedia(const std::wstring& file, const std::wstring& extension) override
    {
        opened.push_back(extension + L" " + file);
    }
    void OpenChatLink(const std::wstring& address) override { opened.push_back(L"link " + address); }
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override
    {
        const LRESULT result = TestMainFrame::HandleCustomMessage(msg, wParam, lParam, handled);
        if (msg == WM_SEARCH_DONE) ++searchesDone;
        return result;
    }
    IFileParser* parser = nullptr;
    std::vector<std::wstring> opened;
    int searchesDone = 0;  // searches whose end the window has handled
};

inline std::wstring Ui(const wchar_t* key) { return LoadLangString(key, L"UI"); }

class WaChatTest : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        AddWhatsAppFixture(m_media.backup, m_sources, FixtureChanges());
        // the first picture has its ".thumb" in the backup, the second none
        m_media.backup.AddBytes(10, kWhatsAppFolder + "Message/" + kWhatsAppPicture1.substr(0, kWhatsAppPicture1.size() - 4) + ".thumb",
                                TestPngBytes(800, 400));
        theBackupFolder = Utf8ToWide(m_media.backup.Folder());
        MediaScan scan = m_media.Scan(DataTypeWaChat);
        ASSERT_TRUE(ScanWhatsAppDatabase(*m_media.backup.GetWhatsAppDbs()->first, scan).ok());
    }
    void TearDown() override
    {
        theBackupFolder.clear();
        MainFrameTest::TearDown();
    }
    // SQL run on the fixture's database before the scan.
    virtual std::string FixtureChanges() const { return {}; }

    // The window on the result page of the type (a chat or contact type).
    ChatFrame& OpenChats(bool tickAll = false, std::uint32_t type = DataTypeWaChat)
    {
        MainFrameParts parts = Parts();
        if (makeStore) parts.resultStore = makeStore();
        auto* frame = new ChatFrame(std::move(parts));
        frame->parser = &m_media.backup;
        m_hwnd = frame->Create(nullptr, L"Tessaly", WS_VISIBLE, 0);
        test::PumpPending();
        m_frame = frame;
        frame->GetDataTypeNames().selectedTypes = type;
        frame->BuildDataTypeTree(true);
        if (auto* tree = dynamic_cast<CTreeList*>(Find(L"typeTree"))) {
            for (int i = 0; i < tree->GetCount(); ++i) {
                TreeListNode* node = NodeOfRow(tree->GetItemAt(i));
                if (node != nullptr && node->data == type) node->ticked = tickAll;
            }
        }
        MainFrameProbe::SetResultsMask(*frame, type);
        // the page of a type shows its records only when the store holds some
        m_log->records[type] = 1;
        frame->SelectTabPage(1, L"tabMain");
        int bit = 0;
        while ((1u << bit) != type) ++bit;
        frame->SelectTabPage(4 + bit, L"tabScanResult");
        test::PumpPending();
        return *frame;
    }
    WaChatRecord* FirstChat() const
    {
        for (const auto& chain : m_media.bench.sink.chains)
            if (chain.type == DataTypeWaChat) return static_cast<WaChatRecord*>(chain.first);
        return nullptr;
    }
    CListUI* List(const wchar_t* name) { return dynamic_cast<CListUI*>(Find(name)); }
    CListSMSElementUI* Bubble(int index) { return dynamic_cast<CListSMSElementUI*>(List(L"listWAChatContent")->GetItemAt(index)); }
    // The bubble row (not the time line) of the message.
    CListSMSElementUI* BubbleOf(const WaMessageRecord* message)
    {
        CListUI* list = List(L"listWAChatContent");
        for (int i = 0; i < list->GetCount(); ++i) {
            auto* row = dynamic_cast<CListSMSElementUI*>(list->GetItemAt(i));
            if (row != nullptr && row->GetTag() == reinterpret_cast<UINT_PTR>(message) &&
                row->bubbleType != CListSMSElementUI::kTimeLine)
                return row;
        }
        return nullptr;
    }
    void Select(int row)
    {
        List(L"listFriend_WaChat")->SelectItem(row);
        test::PumpPending();
    }
    void ClickBubble(CListSMSElementUI* bubble, const wchar_t* notification)
    {
        ASSERT_NE(bubble, nullptr);
        m_frame->m_pm.SendNotify(bubble, notification);
        test::PumpPending();
    }

    ScanTestFolder m_sources;
    MediaHarness m_media;
    // The record store the window gets; unset: the recording fake of the road's parts.
    std::function<std::unique_ptr<IRecordStore>()> makeStore;
};


// A chat of the given number of text messages, built in memory.
struct BuiltChat {
    explicit BuiltChat(int count, const char* name = "Paged", const char* id = "p@s.whatsapp.net")
    {
        messages.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            messages[i].kind = 0;
            messages[i].time = 1700000000 + i;
            messages[i].text = "line";
            messages[i].next = i + 1 < count ? &messages[i + 1] : nullptr;
        }
        chat.name = name;
        chat.chatId = id;
        chat.messageCount = count;
        chat.firstMessage = messages.empty() ? nullptr : &messages.front();
        chat.lastMessage = messages.empty() ? nullptr : &messages.back();
    }
    WaChatRecord chat{};
    std::vector<WaMessageRecord> messages;
};

inline std::vector<WaMessageRecord*> MessagesOf(WaChatRecord* chat)
{
    std::vector<WaMessageRecord*> messages;
    for (WaMessageRecord* m = chat->firstMessage; m != nullptr; m = m->next) messages.push_back(m);
    return messages;
}

}  // namespace mainframe_test
