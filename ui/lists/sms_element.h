// CListSMSElementUI: one row of a conversation list (SMS, WeChat, WhatsApp): a speech bubble
// on the own side (right, green) or the other side (left, grey) with an optional avatar and
// a header line, a centred text line, or a white notice box. It draws everything itself and
// turns a button-up on a voice note, link, video, picture or file into a notification.
// Made in code by the chat pages, which set its members directly.
#pragma once

#include <string>

#include "platform/duilib/controls/list.h"

// Text colours the chat pages give a message's bubble and time line; a deleted message's
// is a dark orange that keeps the text readable (contrast of 4.5:1 or more) on the green
// and grey bubbles and on the panes.
inline constexpr DuiLib::DWORD kBubbleTextColor = 0xFF444444;
inline constexpr DuiLib::DWORD kDeletedBubbleTextColor = 0xFF963A00;

class CListSMSElementUI : public DuiLib::CListElementUI {
public:
    enum BubbleType { kOwnSide = 0, kOtherSide = 1, kTimeLine = 2, kCentredLine = 3, kNotice = 4 };

    explicit CListSMSElementUI(DuiLib::CPaintManagerUI* manager);

    // Stores the text as the header line; the control's name stays empty.
    void SetName(const DuiLib::CDuiString& text) override;
    // 96-dpi width scaled by the window's DPI when scale is true, else window pixels.
    void SetBubbleWidth(int width, bool scale);
    bool DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) override;
    void DoEvent(DuiLib::TEventUI& event) override;
    // The list draws no text of its own for the element.
    void DrawItemText(DuiLib::HDC, const DuiLib::RECT&) override {}

    int bubbleWidth = 0;
    bool showAvatar = false;
    int bubbleType = kOwnSide;
    int messageKind = 1;
    int notifyVariant = 0;  // 1: the click notifications end in "2"
    DuiLib::DWORD textColor = 0xFF000000;
    std::wstring avatarPath;
    std::wstring picturePath;
    std::wstring headerText;
    std::wstring linkDescription;

private:
    void PaintOwnSide(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint);
    void PaintOtherSide(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint);
    void PaintNotice(DuiLib::HDC hDC);
    void DrawPicture(DuiLib::HDC hDC, const DuiLib::RECT& rc, const DuiLib::RECT& rcPaint);
    void DrawAvatar(DuiLib::HDC hDC, const DuiLib::RECT& rc, const DuiLib::RECT& rcPaint);
    void DrawText(DuiLib::HDC hDC, const DuiLib::RECT& rc, const std::wstring& text, DuiLib::DWORD color,
                  UINT style);
    void DrawImage(DuiLib::HDC hDC, const DuiLib::RECT& rc, const DuiLib::RECT& rcPaint, const std::wstring& image);
};

// The notification a button-up on a bubble of the kind sends, or null for none.
const wchar_t* BubbleClickNotification(int messageKind, int notifyVariant);
