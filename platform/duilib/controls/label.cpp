/*
 * Implements the label. Its text colour and placement are derived from its fields, and the shown
 * text has markup stripped when showhtml is on. With autocalcwidth, the width is measured from the
 * shown text by the window's text measurer, plus the text padding. Changes that affect the width
 * ask the parent for a new layout. The skin attributes map onto the colours, font, padding and DT_
 * style bits.
 */
#include "platform/duilib/controls/label.h"

#include "platform/duilib/controls/attribute_values.h"
#include "platform/duilib/controls/html_text.h"
#include "platform/duilib/core/paint_manager.h"

namespace DuiLib {

RECT CLabelUI::GetTextRect() const
{
    // Padding is held at 96 dpi and is scaled to window pixels before it is taken off the
    // control's rectangle.
    return RECT{m_rcItem.left + Scale(m_textPadding.left), m_rcItem.top + Scale(m_textPadding.top),
                m_rcItem.right - Scale(m_textPadding.right), m_rcItem.bottom - Scale(m_textPadding.bottom)};
}

std::uint32_t CLabelUI::GetDrawnTextColor() const
{
    std::uint32_t color = m_textColor;
    // A colour with a zero alpha byte counts as unset. The disabled colour is used only when the
    // control is disabled and that colour has alpha. An unset result becomes opaque black, so the
    // default 0 draws as 0xFF000000.
    if (!IsEnabled() && (m_disabledTextColor >> 24) != 0) color = m_disabledTextColor;
    return (color >> 24) != 0 ? color : 0xFF000000u;
}

const wchar_t* CLabelUI::GetClass() const { return L"LabelUI"; }

void* CLabelUI::GetInterface(const CDuiString& name)
{
    return name == L"Label" ? this : CControlUI::GetInterface(name);
}

CDuiString CLabelUI::GetShownText() const { return m_showHtml ? HtmlPlainText(m_text) : m_text; }

void CLabelUI::SetText(const CDuiString& text)
{
    CControlUI::SetText(text);
    // With autocalcwidth the width follows the text, so the parent must lay out again.
    if (m_autoCalcWidth) NeedParentUpdate();
}

SIZE CLabelUI::EstimateSize(SIZE available)
{
    SIZE size = CControlUI::EstimateSize(available);
    if (m_autoCalcWidth && m_pManager != nullptr) {
        // Measured at the window's scale: glyphs are not drawn in proportion to their 96-dpi
        // widths, and a text may need a pixel more than its scaled measure.
        ITextMeasurer& measurer = m_pManager->GetTextMeasurer();
        const TFontInfo& font = *m_pManager->GetFont(m_font);
        const int scale = m_pManager->GetDPIObj()->GetScale();
        // Passed as the width limit of the wrapped measure at scales other than 100.
        constexpr int kUnbounded = 1 << 20;
        const int text = scale == 100 ? measurer.MeasureText(GetShownText(), font).cx
                                      : measurer.MeasureWrappedText(GetShownText(), font, kUnbounded, scale).cx;
        // Padding is added after measuring. With a ten-pixel-per-character measurer, "abcd" with
        // padding 2 and 3 gives 40 + 5 = 45 at 100%.
        size.cx = text + Scale(m_textPadding.left + m_textPadding.right);
    }
    return size;
}

void CLabelUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (name == L"textcolor") SetTextColor(ParseColor(value));
    else if (name == L"disabledtextcolor") SetDisabledTextColor(ParseColor(value));
    else if (name == L"font") SetFont(ParseInt(value, -1));
    else if (name == L"textpadding") SetTextPadding(ParseRect(value));
    else if (name == L"showhtml") SetShowHtml(ParseBool(value));
    else if (name == L"autocalcwidth") SetAutoCalcWidth(ParseBool(value));
    else if (name == L"align") {
        // Horizontal bits are cleared first, so "left" or any unknown value leaves DT_LEFT, which
        // is 0.
        m_textStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
        if (value == L"center") m_textStyle |= DT_CENTER;
        else if (value == L"right") m_textStyle |= DT_RIGHT;
    } else if (name == L"valign") {
        // Vertical bits are cleared the same way, so no recognised value means top.
        m_textStyle &= ~(DT_VCENTER | DT_BOTTOM);
        if (value == L"center" || value == L"vcenter") m_textStyle |= DT_VCENTER;
        else if (value == L"bottom") m_textStyle |= DT_BOTTOM;
    } else if (name == L"endellipsis") {
        m_textStyle = ParseBool(value) ? (m_textStyle | DT_END_ELLIPSIS) : (m_textStyle & ~DT_END_ELLIPSIS);
    } else if (name == L"keepcount") {
        m_textStyle = ParseBool(value) ? (m_textStyle | DT_KEEP_COUNT) : (m_textStyle & ~DT_KEEP_COUNT);
    } else if (name == L"wordbreak" || name == L"multiline") {
        // Word wrapping and single line are kept mutually exclusive.
        m_textStyle = ParseBool(value) ? ((m_textStyle | DT_WORDBREAK) & ~DT_SINGLELINE)
                                       : ((m_textStyle & ~DT_WORDBREAK) | DT_SINGLELINE);
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

}  // namespace DuiLib
