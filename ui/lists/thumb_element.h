// CListThumbElementUI: a row of the WeChat contact list and of the WeChat and WhatsApp chat
// partner lists: a check box, a 40-pixel avatar and one or two lines of text, drawn by the
// element. A press selects the row ("itemclick" first); a release on the check box flips
// the tick and sends "thumbcheck". Made in code by the pages, which set its members.
#pragma once

#include <string>

#include "platform/duilib/controls/list.h"

class CListThumbElementUI : public DuiLib::CListElementUI {
public:
    enum RowStyle { kWxContact = 0, kWxChat = 1, kWaChat = 2 };

    explicit CListThumbElementUI(DuiLib::CPaintManagerUI* manager);

    // Stores the tick and tells the owner list; sends nothing.
    void SetCheck(bool checked);
    bool DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) override;
    void DoEvent(DuiLib::TEventUI& event) override;
    void DrawItemText(DuiLib::HDC, const DuiLib::RECT&) override {}
    // The check box in window pixels.
    DuiLib::RECT CheckBoxRect() const;

    int rowStyle = kWxContact;  // 0 one line; 1 and 2 two columns; others background only
    DuiLib::DWORD textColor = 0xFF000000;
    bool ticked = false;
    std::wstring defaultAvatar;
    std::wstring avatarPath;
    std::wstring subText;
    std::wstring rightText;
    std::wstring rightSubText;

private:
    // Between the columns of a line, and what the left column keeps at least (96-dpi pixels).
    static constexpr int kColumnGap = 8;
    static constexpr int kMinLeftColumn = 40;

    void TellOwner();
    // Where a line's right column starts: as far left as its text is wide, measured in the
    // row's font, leaving the left column its least width; right + the gap when it is empty.
    int ColumnSplit(int left, int right, const std::wstring& rightColumnText) const;
};
