// [SECTION] chat pages: what the WeChat and WhatsApp chat pages share (the page box's
// balloon, the header picture, the text measure of bubbles, the type row's count) and the
// routes of their notifications.
#include <algorithm>
#include <string>

#include "foundation/language/language_text.h"
#include "foundation/text/format_arguments.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/list.h"
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "ui/lists/sms_element.h"
#include "ui/mainframe/chats/chat_bubble_sizes.h"
#include "ui/mainframe/main_frame.h"

using namespace DuiLib;

void CMainFrame::HideChatPageTip()
{
    if (m_pageTip && m_pageTip->active != 0) m_pageTip->TrackActivate(false);
}

void CMainFrame::ShowChatPageTip(CControlUI* box, int count)
{
    const std::wstring text = FormatWithArguments(LoadLangString(L"PageError", L"Message"), {1, count});
    if (!m_pageTip) {
        auto tip = std::make_unique<CToolTip>();
        if (tip->Create(m_hWnd, nullptr, text, WS_POPUP, nullptr) == 0) return;
        m_pageTip = std::move(tip);
    }
    m_pageTip->SetText(text);
    m_pageTip->SetTitle(LoadLangString(L"Title", L"Message"), CTrackingToolTip::kIconInfo);
    m_pageTip->TrackActivate(true);
    const RECT window = GetWindowRect();
    const RECT place = box != nullptr ? box->GetPos() : RECT{};
    m_pageTip->TrackPosition(window.left + place.left, window.top + place.top - 50);
}

void CMainFrame::SetChatHead(const wchar_t* name, int minSize)
{
    // The skin's head, at least minSize square.
    if (CControlUI* head = Find(name)) {
        head->SetBkImage(L"file='../default/icon/head64.png'");
        if (head->GetFixedWidth() < minSize) head->SetFixedWidth(minSize);
        if (head->GetFixedHeight() < minSize) head->SetFixedHeight(minSize);
    }
}

void CMainFrame::QueueWxPicture(const HeadImageRequest& request)
{
    if (m_resultStore && !request.url.empty()) m_resultStore->QueueHeadImage(request);
}

int CMainFrame::GetChatTypeCount(std::uint32_t type) const
{
    auto it = m_typeCounts.find(type);
    return it == m_typeCounts.end() ? 0 : it->second;
}

int CMainFrame::MeasureChatBubbleText(int listWidth, const std::wstring& text, int& lineWidth)
{
    lineWidth = 0;
    const int usable = listWidth - 105;
    HFONT font = m_pm.GetFont(0);
    if (font == nullptr || usable <= 0) return 36;
    const SIZE measured = m_pm.GetTextMeasurer().MeasureText(text, *font);
    // One line: the measure of a text with line feeds is of its widest line.
    const BubbleTextSize size = ChatBubbleTextSize(static_cast<int>(measured.cx), usable, CountChatShortLines(text, usable));
    lineWidth = size.lineWidth;
    // The text as the bubble wraps it in its font, under the header line, may need more; the
    // pages make the row 18 higher than this.
    constexpr int kRowAbove = 18;
    const int bubbleWidth = lineWidth >= 1 ? lineWidth + 20 : listWidth - 80;
    return std::max(size.height,
                    BubbleTextHeight(text, bubbleWidth) + CListSMSElementUI::kHeaderTextFrame - kRowAbove);
}

bool CMainFrame::AddChatBubbleRow(CListUI* list, CListSMSElementUI* row, const ChatBubbleFacts& facts)
{
    row->SetVisible(facts.visible);
    row->showAvatar = true;
    row->SetName(facts.sender);
    row->bubbleType = facts.bubbleType;
    row->messageKind = facts.messageKind;
    row->notifyVariant = facts.notifyVariant;
    row->linkDescription = facts.linkDescription;
    row->textColor = facts.deleted ? kDeletedBubbleTextColor : kBubbleTextColor;
    row->SetTag(reinterpret_cast<UINT_PTR>(facts.message));
    row->SetToolTip(facts.tooltip);
    if (!list->Add(row)) {
        delete row;
        return false;
    }
    return true;
}

void CMainFrame::OpenChatPicture(const std::wstring& file)
{
    // A chat picture has no name of its own to show.
    if (m_mediaViewers) m_mediaViewers->PreviewPicture(m_hWnd, file, L"");
}

void CMainFrame::OpenChatMedia(const std::wstring& file, const std::wstring& extension)
{
    OpenMediaPlayer(file, extension);
}

bool CMainFrame::OnChatPageClick(const std::wstring& name)
{
    if (name.starts_with(L"btnGo") && name.ends_with(L"Page_WaChat")) return GoToWaChatPage(name), true;
    if (name.starts_with(L"optItem_") && name.ends_with(L"_WxAddressBook")) return OnWxContactKindOption(name), true;
    if (name.starts_with(L"btnGo") && name.ends_with(L"Page_WxChat")) return GoToWxChatPage(name), true;
    if (name.starts_with(L"optItem_") && name.ends_with(L"_WxChat")) return OnWxChatKindOption(name), true;
    return false;
}

bool CMainFrame::OnChatPageItemSelect(TNotifyUI& msg)
{
    const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName() : std::wstring();
    if (name == L"comboWxAccount_WxAddressBook") return OnWxAccountSelect(DataTypeWxAddressBook), true;
    if (name == L"comboWxAccount_WxChat") return OnWxAccountSelect(DataTypeWxChat), true;
    // The filter narrows the friends only: its reset to item 0 by an account or kind choice
    // must not show the friends under another kind.
    if (name == L"comboFriendFilter_WxAddressBook") {
        if (PageKindOptionOf(16) == 6) OnWxFriendFilterSelect();
        return true;
    }
    // The chat and contact lists show their detail through the page rules.
    return false;
}

bool CMainFrame::OnChatPageNotify(TNotifyUI& msg)
{
    if (msg.sType == L"clickpic2" || msg.sType == L"clickvideo2" || msg.sType == L"clickvoice2" ||
        msg.sType == L"clickfile2")
        return OpenWaChatAttachment(msg), true;
    if ((msg.sType == L"clickpic" || msg.sType == L"clickvideo" || msg.sType == L"clickvoice" ||
         msg.sType == L"clickfile" || msg.sType == L"clicklink") &&
        IsWxChatRow(msg.pSender))
        return OpenWxChatAttachment(msg), true;
    if (msg.sType == L"textchanged") return OnChatPageTextChanged(msg);
    return false;
}

bool CMainFrame::OnChatPageTextChanged(TNotifyUI& msg)
{
    const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName() : std::wstring();
    if (name == L"editSearch_Page_WaChat") return GoToWaChatPage(msg.pSender->GetText()), true;
    if (name == L"editSearch_Page_WxChat") return GoToWxChatPage(msg.pSender->GetText()), true;
    return OnChatSearchTextChanged(msg.pSender);
}

void CMainFrame::ResetChatPaging()
{
    m_pageAccount.clear();
    m_pageKindOption.clear();
    m_waChat = nullptr;
    m_waChatPage = 0;
    m_waChatPageCount = 0;
    m_wxChat = nullptr;
    m_wxChatPage = 0;
    m_wxChatPageCount = 0;
    m_chatSearchTexts.clear();
}

void CMainFrame::ResetChatCounters(std::uint32_t mask)
{
    if ((mask & DataTypeWaChat) != 0) {
        m_waChatRows = 0;
        m_waNamelessChats = 0;
        m_waListedTotal = 0;
    }
    if ((mask & DataTypeWxChat) != 0) {
        m_wxChatRows = 0;
        m_wxChatGroups = 0;
        m_wxListedTotal = 0;
    }
    if ((mask & DataTypeWxAddressBook) != 0) {
        m_wxContactRows = 0;
        m_wxContactGroups = 0;
        SetWxContactDetail(L"", L"", L"", L"", L"", L"", L"", L"");
        if (auto* members = dynamic_cast<CListUI*>(Find(L"listWxRoomMember"))) members->RemoveAll();
    }
}
