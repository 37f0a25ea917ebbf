/*
 * Paints one conversation row by hand. DoPaint switches on bubbleType: bubbles go to PaintOwnSide
 * or PaintOtherSide, time and centred lines become a single centred text, and notices go to
 * PaintNotice. The side painters start from the item less a 3-pixel margin and carve an avatar
 * square off it when showAvatar is set. They then pick a layout by messageKind and finish with
 * headerText above the bubble. Lengths go through Scale, so they follow the window DPI, while
 * bubbleWidth is used as stored. DoEvent sets the cursor on mouse moves and turns a button-up into
 * a named notification through BubbleClickNotification.
 */
#include "ui/lists/sms_element.h"

#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/render_engine.h"
#include "platform/duilib/core/paint_manager.h"
#include "ui/lists/element_picture.h"

using namespace DuiLib;

namespace {

constexpr DWORD kHeaderColor = 0xFF666666;
constexpr DWORD kNoticeFill = 0xFFFFFFFF;
constexpr const wchar_t* kGreenBubble = L"file='../default/bg/sms_bg_green.png' corner='3,20,8,3'";
constexpr const wchar_t* kGreyBubble = L"file='../default/bg/sms_bg_gray.png' corner='8,20,3,3'";
constexpr const wchar_t* kPlaySymbol = L"../default/icon/video_play.png";
constexpr const wchar_t* kDefaultHead = L"../default/icon/wx_friend_head.png";

// Kinds whose text carries a small icon beside it.
bool HasTextIcon(int kind) { return kind >= 2 && kind <= 5; }

// Picks the side-specific image for a kind. Kinds 5, 10 and 11 use one image for both sides, and
// any unlisted kind yields an empty name, which DrawImage then skips, so callers need not check
// it.
const wchar_t* KindIcon(int kind, bool ownSide)
{
    switch (kind) {
    case 2: return ownSide ? L"../default/icon/video_my.png" : L"../default/icon/video_other.png";
    case 3: return ownSide ? L"../default/icon/voice_my.png" : L"../default/icon/voice_other.png";
    case 4: return ownSide ? L"../default/icon/cc_voice_my.png" : L"../default/icon/cc_voice_other.png";
    case 5: return L"../default/icon/location.png";
    case 6: return ownSide ? L"../default/icon/contact_right.png" : L"../default/icon/contact_left.png";
    case 7: return ownSide ? L"../default/icon/link_right.png" : L"../default/icon/link_left.png";
    case 10: return L"../default/icon/redpack.png";
    case 11: return L"../default/icon/pic_file.png";
    default: return L"";
    }
}

// Turns a width and height into right and bottom edges; for example, Box(10, 20, 30, 30) spans
// 10..40 across and 20..50 down.
RECT Box(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }

}  // namespace

// Only kinds 4, 7, 8, 9 and 11 notify. The trailing 2 is added only when notifyVariant is exactly
// 1, so 0 and 2 both give the plain name, and a link has no variant at all.
const wchar_t* BubbleClickNotification(int messageKind, int notifyVariant)
{
    const bool variant = notifyVariant == 1;
    switch (messageKind) {
    case 4: return variant ? L"clickvoice2" : L"clickvoice";
    case 7: return L"clicklink";
    case 8: return variant ? L"clickvideo2" : L"clickvideo";
    case 9: return variant ? L"clickpic2" : L"clickpic";
    case 11: return variant ? L"clickfile2" : L"clickfile";
    default: return nullptr;
    }
}

CListSMSElementUI::CListSMSElementUI(CPaintManagerUI* manager) { SetManager(manager, nullptr, false); }

void CListSMSElementUI::SetName(const CDuiString& text)
{
    // The text goes to headerText rather than the control's name, so only the header line changes
    // and no control becomes findable by it; Invalidate repaints it.
    headerText = text;
    Invalidate();
}

// With scale set, a 96-dpi width goes through Scale; otherwise it is kept as window pixels. The
// painters use bubbleWidth unscaled either way.
void CListSMSElementUI::SetBubbleWidth(int width, bool scale) { bubbleWidth = scale ? Scale(width) : width; }

void CListSMSElementUI::DoEvent(TEventUI& event)
{
    // The base list element handles the event first. Everything after needs the manager, so
    // without one the element neither sets the cursor nor notifies.
    CListElementUI::DoEvent(event);
    if (m_pManager == nullptr) return;
    if (event.Type == UIEVENT_MOUSEMOVE) {
        // Voice, link and video kinds show the hand cursor; pictures and files still notify on a
        // click but keep the arrow.
        const bool link = messageKind == 4 || messageKind == 7 || messageKind == 8;
        m_pManager->SetCursor(link ? IDC_HAND : IDC_ARROW);
    } else if (event.Type == UIEVENT_BUTTONUP) {
        // The button-up's wParam and lParam pass through unchanged, so a handler can read the
        // click point from lParam.
        if (const wchar_t* name = BubbleClickNotification(messageKind, notifyVariant))
            m_pManager->SendNotify(this, name, event.wParam, event.lParam);
    }
}

bool CListSMSElementUI::DoPaint(HDC hDC, const RECT& rcPaint)
{
    CControlUI::DoPaint(hDC, rcPaint);
    switch (bubbleType) {
    case kOwnSide: PaintOwnSide(hDC, rcPaint); break;
    case kOtherSide: PaintOtherSide(hDC, rcPaint); break;
    case kTimeLine:
    // Both line types draw the control text centred on a single line across the whole item, with
    // no bubble.
    case kCentredLine: DrawText(hDC, m_rcItem, GetText(), textColor, DT_CENTER | DT_VCENTER | DT_SINGLELINE); break;
    case kNotice: PaintNotice(hDC); break;
    // Any other bubbleType draws nothing beyond the base control paint.
    default: break;
    }
    return true;
}

void CListSMSElementUI::PaintNotice(HDC hDC)
{
    const RECT& item = m_rcItem;
    // The box is 300 scaled pixels wide, centred on the item, and inset 10 at the top and 15 at
    // the bottom. The text sits 20 in from the box sides and 12 from its top and bottom, so at 96
    // dpi it spans middle-130 to middle+130.
    int middle = item.left + (item.right - item.left) / 2;
    RECT box{middle - Scale(150), item.top + Scale(10), middle + Scale(150), item.bottom - Scale(15)};
    CRenderEngine::DrawColor(hDC, box, kNoticeFill);
    RECT text{box.left + Scale(20), box.top + Scale(12), box.right - Scale(20), box.bottom - Scale(12)};
    // The text is drawn as HTML, so markup in the notice is rendered rather than shown.
    CRenderEngine::DrawHtmlText(hDC, m_pManager, text, GetText(), kHeaderColor, 0, DT_CENTER | DT_VCENTER);
}

void CListSMSElementUI::PaintOwnSide(HDC hDC, const RECT& rcPaint)
{
    const RECT& item = m_rcItem;
    RECT r{item.left + Scale(3), item.top + Scale(3), item.right - Scale(3), item.bottom - Scale(3)};
    const bool icon = HasTextIcon(messageKind);
    const std::wstring kindIcon = KindIcon(messageKind, true);
    const std::wstring text = GetText();
    // The avatar is a 30-pixel square, 4 pixels in from the right margin, and the bubble's right
    // edge becomes the avatar's left. With an avatar the bubble therefore ends 3+4+30 = 37 pixels
    // from the item's right at 96 dpi, instead of 3.
    if (showAvatar) {
        r.right -= Scale(4);
        RECT avatar{r.right - Scale(30), r.top, r.right, r.top + Scale(30)};
        DrawAvatar(hDC, avatar, rcPaint);
        r.right = avatar.left;
        r.bottom = item.bottom - Scale(3);
    }
    // Kind 0 is a plain text bubble that starts at the top margin, with no header gap, and reaches
    // bubbleWidth left of the right edge. Its text is inset 5 on the left, 6 at the top, 10 on the
    // right and 2 at the bottom.
    if (messageKind == 0) {
        r.left = r.right - bubbleWidth;
        DrawImage(hDC, r, rcPaint, kGreenBubble);
        r = RECT{r.left + Scale(5), r.top + Scale(6), r.right - Scale(10), r.bottom - Scale(2)};
        DrawText(hDC, r, text, textColor, DT_WORDBREAK);
    } else if (messageKind == 6) {
        // A contact card is a fixed 200 by 80 image placed 18 below the top to leave room for the
        // header. The 30-pixel picture sits at its left, and the text goes to its right in a 130
        // by 50 box.
        r.top += Scale(18);
        r.bottom = r.top + Scale(80);
        r.left = r.right - Scale(200);
        DrawImage(hDC, r, rcPaint, kindIcon);
        if (!picturePath.empty()) DrawPicture(hDC, Box(r.left + Scale(10), r.top + Scale(14), Scale(30), Scale(30)), rcPaint);
        DrawText(hDC, Box(r.left + Scale(50), r.top + Scale(10), Scale(130), Scale(50)), text, textColor,
                 DT_VCENTER | DT_WORDBREAK);
    } else if (messageKind == 7) {
        // A link card is 240 by 100. The title takes a 15-high row at the top, the description
        // runs below it down to 38 above the card's bottom, and a 48-pixel square picture sits at
        // the top right.
        r.top += Scale(18);
        r.bottom = r.top + Scale(100);
        r.left = r.right - Scale(240);
        DrawImage(hDC, r, rcPaint, kindIcon);
        RECT title{r.left + Scale(10), r.top + Scale(10), r.left + Scale(180), r.top + Scale(25)};
        DrawText(hDC, title, text, textColor, DT_WORDBREAK);
        DrawText(hDC, RECT{title.left, title.bottom + Scale(5), title.right, r.bottom - Scale(38)}, linkDescription,
                 textColor, DT_WORDBREAK);
        if (!picturePath.empty())
            DrawPicture(hDC, RECT{r.right - Scale(58), r.top + Scale(12), r.right - Scale(10), r.top + Scale(60)}, rcPaint);
    } else {
        // The remaining kinds share a green bubble placed 18 below the top. Kinds with a text icon
        // widen it by 22, so the text itself still gets bubbleWidth.
        r.top += Scale(18);
        r.left = r.right - bubbleWidth - (icon ? Scale(22) : 0);
        DrawImage(hDC, r, rcPaint, kGreenBubble);
        // Kinds 8 to 11 fill the bubble with the picture instead of text, inset 3 all round plus 6
        // more on the right. A video adds the 40-pixel play symbol centred on the bubble.
        if (messageKind >= 8 && messageKind <= 11) {
            if (!picturePath.empty()) {
                DrawPicture(hDC, RECT{r.left + Scale(3), r.top + Scale(3), r.right - Scale(3) - Scale(6), r.bottom - Scale(3)},
                            rcPaint);
                if (messageKind == 8)
                    DrawImage(hDC, Box((r.left + r.right) / 2 - Scale(20), (r.top + r.bottom) / 2 - Scale(20), Scale(40), Scale(40)),
                              rcPaint, kPlaySymbol);
            }
        } else {
            // The text box gives up the icon's 22 pixels on its right; the 16-pixel icon then sits
            // 2 pixels past the box's right edge, top-aligned with the text.
            r = RECT{r.left + Scale(5), r.top + Scale(6), r.right - Scale(10) - (icon ? Scale(22) : 0), r.bottom - Scale(2)};
            DrawText(hDC, r, text, textColor, DT_WORDBREAK);
            if (icon) DrawImage(hDC, Box(r.right + Scale(2), r.top, Scale(16), Scale(16)), rcPaint, kindIcon);
        }
    }
    // The header is right-aligned along the top 18 pixels, from 80 in from the item's left to 50
    // in from its right, which keeps it clear of the avatar column.
    DrawText(hDC, RECT{item.left + Scale(80), item.top, item.right - Scale(50), item.top + Scale(18)}, headerText,
             kHeaderColor, DT_RIGHT | DT_SINGLELINE);
}

void CListSMSElementUI::PaintOtherSide(HDC hDC, const RECT& rcPaint)
{
    const RECT& item = m_rcItem;
    RECT r{item.left + Scale(3), item.top + Scale(3), item.right - Scale(3), item.bottom - Scale(3)};
    const bool icon = HasTextIcon(messageKind);
    const std::wstring kindIcon = KindIcon(messageKind, false);
    const std::wstring text = GetText();
    // This mirrors the own side: the avatar takes 30 pixels at the left after a 4-pixel gap, and
    // the bubble grows rightward from the avatar's right edge.
    if (showAvatar) {
        r.left += Scale(4);
        RECT avatar{r.left, r.top, r.left + Scale(30), r.top + Scale(30)};
        DrawAvatar(hDC, avatar, rcPaint);
        r.left = avatar.right;
        r.bottom = item.bottom - Scale(3);
    }
    if (messageKind == 0) {
        r.right = r.left + bubbleWidth;
        DrawImage(hDC, r, rcPaint, kGreyBubble);
        // The grey bubble's text gets the wider inset on the left (12) and only 3 on the right.
        r = RECT{r.left + Scale(12), r.top + Scale(6), r.right - Scale(3), r.bottom - Scale(2)};
        DrawText(hDC, r, text, textColor, DT_WORDBREAK);
    } else if (messageKind == 6) {
        r.top += Scale(18);
        r.bottom = r.top + Scale(80);
        r.right = r.left + Scale(200);
        DrawImage(hDC, r, rcPaint, kindIcon);
        DrawPicture(hDC, Box(r.left + Scale(14), r.top + Scale(14), Scale(30), Scale(30)), rcPaint);
        DrawText(hDC, Box(r.left + Scale(50), r.top + Scale(5), Scale(130), Scale(50)), text, textColor,
                 DT_VCENTER | DT_WORDBREAK);
        // Moving r.left 12 to the right makes the header, which starts at r.left, begin inside the
        // card rather than at its edge.
        r.left += Scale(12);
    } else if (messageKind == 7) {
        r.top += Scale(18);
        r.bottom = r.top + Scale(100);
        r.right = r.left + Scale(240);
        DrawImage(hDC, r, rcPaint, kindIcon);
        RECT title{r.left + Scale(15), r.top + Scale(10), r.left + Scale(180), r.top + Scale(25)};
        DrawText(hDC, title, text, textColor, DT_WORDBREAK);
        DrawText(hDC, RECT{title.left, title.bottom + Scale(5), title.right, r.bottom - Scale(38)}, linkDescription,
                 textColor, DT_WORDBREAK);
        DrawPicture(hDC, RECT{r.right - Scale(58), r.top + Scale(12), r.right - Scale(10), r.top + Scale(60)}, rcPaint);
        r.left += Scale(12);
    } else {
        r.top += Scale(18);
        r.right = r.left + bubbleWidth + (icon ? Scale(22) : 0);
        DrawImage(hDC, r, rcPaint, kGreyBubble);
        if (messageKind == 8 || messageKind == 9) {
            if (!picturePath.empty()) {
                DrawPicture(hDC, RECT{r.left + Scale(3) + Scale(6), r.top + Scale(3), r.right - Scale(3), r.bottom - Scale(3)},
                            rcPaint);
                if (messageKind == 8)
                    DrawImage(hDC, Box((r.left + r.right) / 2 - Scale(20), (r.top + r.bottom) / 2 - Scale(20), Scale(40), Scale(40)),
                              rcPaint, kPlaySymbol);
            }
            r.left += Scale(12);
        } else if (messageKind == 11 || messageKind == 10) {
            // Kinds 10 and 11 draw their kind image rather than a picture: 48 by 64 for kind 11
            // and 176 by 64 for kind 10.
            int width = messageKind == 11 ? 48 : 176;
            DrawImage(hDC, Box(r.left + Scale(8), r.top + Scale(2), Scale(width), Scale(64)), rcPaint, kindIcon);
            r.left += Scale(12);
        } else {
            // With an icon, the text moves 22 to the right, and the icon fills that gap 2 pixels
            // in. r.left is then moved back, so the header starts 12 from the bubble's left; for
            // example, the icon lands at bubble left + 14.
            r = RECT{r.left + Scale(12) + (icon ? Scale(22) : 0), r.top + Scale(6), r.right - Scale(3), r.bottom - Scale(2)};
            DrawText(hDC, r, text, textColor, DT_WORDBREAK);
            if (icon) {
                DrawImage(hDC, Box(r.left - Scale(22) + Scale(2), r.top, Scale(16), Scale(16)), rcPaint, kindIcon);
                r.left -= Scale(22);
            }
        }
    }
    // The header takes the top 18 pixels from r.left, which every layout above leaves 12 right of
    // the bubble's left edge. Without an avatar that is item.left + 15.
    DrawText(hDC, RECT{r.left, item.top, item.right, item.top + Scale(18)}, headerText, kHeaderColor, DT_SINGLELINE);
}

void CListSMSElementUI::DrawPicture(HDC hDC, const RECT& rc, const RECT& rcPaint)
{
    // Without such a file the path may name a skin image of its own.
    DrawElementPicture(hDC, m_pManager, picturePath, rc, rcPaint, picturePath);
}

void CListSMSElementUI::DrawAvatar(HDC hDC, const RECT& rc, const RECT& rcPaint)
{
    // An avatar file that cannot be drawn falls back to the default friend head.
    DrawElementPicture(hDC, m_pManager, avatarPath, rc, rcPaint, kDefaultHead);
}

void CListSMSElementUI::DrawText(HDC hDC, const RECT& rc, const std::wstring& text, DWORD color, UINT style)
{
    CRenderEngine::DrawTextW(hDC, m_pManager, rc, text, color, 0, style);
}

void CListSMSElementUI::DrawImage(HDC hDC, const RECT& rc, const RECT& rcPaint, const std::wstring& image)
{
    // An empty image name draws nothing, so kinds without an icon or with an empty kind image pass
    // through silently.
    if (!image.empty()) CRenderEngine::DrawImageString(hDC, m_pManager, rc, rcPaint, image);
}
