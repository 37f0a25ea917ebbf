/*
 * Paints a selectable thumbnail row with a tick box, an avatar and texts, and keeps its tick in
 * step with the owning list. SetCheck and a button-up inside CheckBoxRect both change ticked and
 * call TellOwner; the click also sends thumbcheck. Button-down sends itemclick and selects the
 * row, while mouse enter and leave set the hot state. DoPaint fills selected or hot rows, and
 * draws the box, avatar and texts only for styles kWxContact through kWaChat.
 */
#include "ui/lists/thumb_element.h"

#include <algorithm>

#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/render_engine.h"
#include "platform/duilib/core/paint_manager.h"
#include "ui/lists/element_picture.h"

using namespace DuiLib;

namespace {

constexpr DWORD kSelectedFill = 0xFFE6E6E6;
constexpr DWORD kHotFill = 0xFFEAEAEA;
constexpr DWORD kSeparator = 0xFFEBEBEB;
constexpr const wchar_t* kBoxTicked = L"file='../default/checkbox/checkbox2.png' source='16,0,32,16' dest='0,0,16,16'";
constexpr const wchar_t* kBoxClear = L"file='../default/checkbox/checkbox2.png' source='0,0,16,16' dest='0,0,16,16'";

RECT Box(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }

}  // namespace

CListThumbElementUI::CListThumbElementUI(CPaintManagerUI* manager) { SetManager(manager, nullptr, false); }

// Setting the tick in code sends no thumbcheck, but the owner is still told through TellOwner.
void CListThumbElementUI::SetCheck(bool checked)
{
    ticked = checked;
    TellOwner();
}

void CListThumbElementUI::TellOwner()
{
    // An owner that is not a CListUI is neither told nor repainted, though ticked has already
    // changed.
    if (auto* list = dynamic_cast<CListUI*>(GetOwner())) {
        list->CheckSelectElement(this, ticked);
        Invalidate();
    }
}

RECT CListThumbElementUI::CheckBoxRect() const
{
    if (m_pManager == nullptr) return RECT{m_rcItem.left + 6, m_rcItem.top + 11, m_rcItem.left + 30, m_rcItem.top + 35};
    const CDPI& dpi = *m_pManager->GetDPIObj();
    // The rectangle is offset in 96-dpi units and then scaled again, so the hit area surrounding
    // the drawn 16-pixel box follows the DPI. At 96 dpi an item at 0,0 gives 6,11,30,35.
    RECT rc = dpi.ScaleBack(m_rcItem);
    return dpi.Scale(RECT{rc.left + 6, rc.top + 11, rc.left + 30, rc.top + 35});
}

void CListThumbElementUI::DoEvent(TEventUI& event)
{
    CListElementUI::DoEvent(event);
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
        // Only an enabled row turns hot, but leaving clears hot even on a disabled row.
        if (IsEnabled()) {
            m_item.SetHot(true);
            Invalidate();
        }
        break;
    case UIEVENT_MOUSELEAVE:
        if (IsHot()) {
            m_item.SetHot(false);
            Invalidate();
        }
        break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
        if (IsEnabled()) {
            if (m_pManager != nullptr) m_pManager->SendNotify(this, L"itemclick");
            Select(true);
            Invalidate();
        }
        break;
    case UIEVENT_BUTTONUP:
        // Only a release inside the box area toggles the tick; a release anywhere else on the row
        // changes nothing.
        if (CDuiRect(CheckBoxRect()).Contains(event.ptMouse)) {
            ticked = !ticked;
            TellOwner();
            if (m_pManager != nullptr) m_pManager->SendNotify(this, L"thumbcheck", event.wParam, event.lParam);
        }
        break;
    default:
        break;
    }
}

bool CListThumbElementUI::DoPaint(HDC hDC, const RECT& rcPaint)
{
    CControlUI::DoPaint(hDC, rcPaint);
    // The fills leave a 1-pixel border, and selection takes precedence over hot.
    RECT r{m_rcItem.left + 1, m_rcItem.top + 1, m_rcItem.right - 1, m_rcItem.bottom - 1};
    if (IsSelected()) CRenderEngine::DrawColor(hDC, r, kSelectedFill);
    else if (IsHot()) CRenderEngine::DrawColor(hDC, r, kHotFill);
    // Styles outside this range stop after the fill.
    if (rowStyle < kWxContact || rowStyle > kWaChat) return true;

    CRenderEngine::DrawImageString(hDC, m_pManager, Box(r.left + Scale(10), r.top + Scale(15), Scale(16), Scale(16)),
                                   rcPaint, ticked ? kBoxTicked : kBoxClear);
    RECT avatar = Box(r.left + Scale(40), r.top + Scale(3), Scale(40), Scale(40));
    // An avatar path that cannot be drawn falls back to defaultAvatar. With no path, defaultAvatar
    // is drawn directly when it is set.
    if (!avatarPath.empty()) DrawElementPicture(hDC, m_pManager, avatarPath, avatar, rcPaint, defaultAvatar);
    else if (!defaultAvatar.empty()) CRenderEngine::DrawImageString(hDC, m_pManager, avatar, rcPaint, defaultAvatar);
    CRenderEngine::DrawLine(hDC, RECT{r.left, r.bottom, r.right, r.bottom}, 1, kSeparator);

    const std::wstring text = GetText();
    if (rowStyle == kWxContact) {
        CRenderEngine::DrawHtmlText(hDC, m_pManager, RECT{r.left + Scale(98), r.top + Scale(12), r.right - Scale(8), r.bottom},
                                    text, textColor, 0, DT_CENTER | DT_VCENTER);
        return true;
    }
    // Two lines of two columns: the name over the last message on the left, the date over
    // the message count on the right.
    const int left = r.left + Scale(90);
    const int right = r.right - Scale(10);
    const int top = r.top + Scale(3);
    // Each line splits on its own right-column text, so a long date narrows the name without
    // narrowing the message below it.
    const int firstSplit = ColumnSplit(left, right, rightText);
    const int secondSplit = ColumnSplit(left, right, rightSubText);
    const int gap = Scale(kColumnGap);
    constexpr UINT kOneLine = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    // The left column ends one gap before the split. An empty right text puts the split at right
    // plus a gap, so the left column then reaches right.
    CRenderEngine::DrawTextW(hDC, m_pManager, RECT{left, top, firstSplit - gap, r.top + Scale(23)}, text, textColor, 0,
                             kOneLine);
    CRenderEngine::DrawTextW(hDC, m_pManager, RECT{left, r.top + Scale(26), secondSplit - gap, r.bottom - Scale(2)},
                             subText, textColor, 0, kOneLine);
    CRenderEngine::DrawTextW(hDC, m_pManager, RECT{firstSplit, top, right, r.top + Scale(23)}, rightText, textColor, 0,
                             DT_RIGHT | kOneLine);
    CRenderEngine::DrawTextW(hDC, m_pManager, RECT{secondSplit, r.top + Scale(26), right, r.bottom - Scale(2)},
                             rightSubText, textColor, 0, DT_RIGHT | kOneLine);
    return true;
}

int CListThumbElementUI::ColumnSplit(int left, int right, const std::wstring& rightColumnText) const
{
    if (rightColumnText.empty() || m_pManager == nullptr) return right + Scale(kColumnGap);
    const SIZE size = m_pManager->GetTextMeasurer().MeasureText(rightColumnText, *m_pManager->GetFont(0));
    // The measure is in 96-dpi pixels, like the font sizes; one more for the rounding.
    const int needed = Scale(size.cx + 1);
    // The right column never takes more than would leave kMinLeftColumn for the left, and never
    // less than zero. Unscaled, a 59-pixel text gives needed 60 and a split 60 short of right
    // whenever widest allows it.
    const int widest = std::max(0, right - left - Scale(kMinLeftColumn) - Scale(kColumnGap));
    return right - std::min(needed, widest);
}
