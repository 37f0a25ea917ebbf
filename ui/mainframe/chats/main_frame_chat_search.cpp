// [SECTION] chat pages: the name search boxes of the WeChat contact list, the WeChat chat
// list and the WhatsApp chat list, beside the common search box of the result view.
#include <cstdint>
#include <string>

#include "scan/data_type.h"
#include "scan/stores/result_store.h"
#include "ui/mainframe/main_frame.h"

using namespace DuiLib;

namespace {

struct ChatSearchBox {
    const wchar_t* name;
    int page;
    std::uint32_t type;
};
constexpr ChatSearchBox kChatSearchBoxes[] = {
    {L"editSearch_WxAddressBook", 16, DataTypeWxAddressBook},
    {L"editSearch_WxChat", 17, DataTypeWxChat},
    {L"editSearch_WaChat", 19, DataTypeWaChat},
};

}  // namespace

bool CMainFrame::OnChatSearchTextChanged(CControlUI* box)
{
    for (const ChatSearchBox& entry : kChatSearchBoxes) {
        if (box == nullptr || box->GetName() != entry.name) continue;
        const std::wstring text = TrimSearchText(box->GetText());
        std::wstring& last = m_chatSearchTexts[entry.page];
        if (last == text) return true;
        last = text;
        // A name search runs whatever types the scan was asked for.
        if (CResultStore* store = Records()) store->StartSearchNoUi(static_cast<int>(entry.type), text);
        SetText(L"editSearch_Common", L"");
        // The emptied common box holds no text now: typing its last text again searches anew.
        m_searchTexts.erase(entry.page);
        return true;
    }
    return false;
}

void CMainFrame::ForgetChatSearchTexts(int page)
{
    // Same reason: the chat boxes that the common box empties search anew for their old text.
    if (page == 16 || page == 17) {
        m_chatSearchTexts.erase(16);
        m_chatSearchTexts.erase(17);
    } else if (page == 19) {
        m_chatSearchTexts.erase(19);
    }
}
