// The WeChat chat page's tests: the main window over a backup that holds, besides the
// WhatsApp fixture, two WeChat accounts built in iOS layout (a message of every type, a
// group, a partner known only by its hash; the group's picture with a thumbnail of
// 200 x 300) and the records of a real scan of them.
#pragma once

#include <string>
#include <vector>

#include "scan/scanmanager/wechat/wechat_scan.h"
#include "scan/scanmanager/wechat/wechat_test_support.h"
#include "ui/mainframe/chats/tests/wa_chat_fixture.h"

namespace mainframe_test {

class WxChatTest : public WaChatTest {
protected:
    void SetUp() override
    {
        WaChatTest::SetUp();
        wechat_test::AddNewerAccount(m_media.backup, m_wxSources);
        wechat_test::AddOlderAccount(m_media.backup, m_wxSources);
        // the group's picture has a thumbnail of 200 x 300 in the backup
        m_media.backup.AddBytes(9, wechat_test::Folder("wxid_owner") + "/Img/" + WxNameHash("12345@chatroom") + "/2.pic_thum",
                                TestPngBytes(200, 300));
        MediaScan scan = m_media.Scan(DataTypeWxChat);
        for (const WxAccountRecord* account = m_media.backup.GetWeChatAccounts()->first; account; account = account->next)
            ASSERT_TRUE(ScanWeChatAccount(*account, scan).ok());
    }
    // The window on the chat page with the scan's chains of chats handed over in order.
    ChatFrame& OpenWxChats(bool tickAll = false)
    {
        ChatFrame& frame = OpenChats(tickAll, DataTypeWxChat);
        for (WxAccountRecord* account = m_media.backup.GetWeChatAccounts()->first; account; account = account->next)
            frame.GetScanManager().scanAccounts.push_back(account);
        for (const auto& chain : m_media.bench.sink.chains)
            if (chain.type == DataTypeWxChat) frame.OnScanResult(DataTypeWxChat, chain.first);
        return frame;
    }
    std::vector<std::wstring> VisibleChats()
    {
        std::vector<std::wstring> names;
        CListUI* list = List(L"listFriend_WxChat");
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetItemAt(i)->IsSelfVisible()) names.push_back(list->GetItemAt(i)->GetText());
        return names;
    }
    WxChatRecord* ChatOfRow(int row)
    {
        return reinterpret_cast<WxChatRecord*>(List(L"listFriend_WxChat")->GetItemAt(row)->GetTag());
    }
    void SelectChat(int row)
    {
        List(L"listFriend_WxChat")->SelectItem(row);
        test::PumpPending();
    }
    // The bubble row (not the time line) of the message.
    CListSMSElementUI* WxBubbleOfMessage(const WxMessageRecord* message)
    {
        CListUI* list = List(L"listWXChatContent");
        for (int i = 0; i < list->GetCount(); ++i) {
            auto* row = dynamic_cast<CListSMSElementUI*>(list->GetItemAt(i));
            if (row != nullptr && row->GetTag() == reinterpret_cast<UINT_PTR>(message) &&
                row->bubbleType != CListSMSElementUI::kTimeLine)
                return row;
        }
        return nullptr;
    }
    static std::vector<WxMessageRecord*> Messages(WxChatRecord* chat)
    {
        std::vector<WxMessageRecord*> messages;
        for (WxMessageRecord* m = chat->firstMessage; m != nullptr; m = m->next) messages.push_back(m);
        return messages;
    }

    ScanTestFolder m_wxSources;
};

}  // namespace mainframe_test
