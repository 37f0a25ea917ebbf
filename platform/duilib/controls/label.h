// CLabelUI: a control that shows a text (plain, or the small markup of showhtml).
#pragma once

#include <cstdint>

#include "platform/duilib/controls/control.h"

namespace DuiLib {

// Text alignment flags (the DT_ values the program passes).
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
// An extension of DT_END_ELLIPSIS: a text that ends in a count in brackets ("Notes (12)")
// is shortened before the count, which stays whole.
constexpr UINT DT_KEEP_COUNT = 0x100000;

class CLabelUI : public CControlUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;

    std::uint32_t GetTextColor() const { return m_textColor; }
    void SetTextColor(std::uint32_t color) { m_textColor = color; Invalidate(); }
    std::uint32_t GetDisabledTextColor() const { return m_disabledTextColor; }
    // The colour the text is drawn in: the disabled one when disabled (and set), black when
    // no colour is set. Buttons and options add their hot and selected colours.
    virtual std::uint32_t GetDrawnTextColor() const;
    void SetDisabledTextColor(std::uint32_t color) { m_disabledTextColor = color; Invalidate(); }
    int GetFont() const { return m_font; }
    void SetFont(int index) { m_font = index; NeedParentUpdate(); }
    UINT GetTextStyle() const { return m_textStyle; }
    void SetTextStyle(UINT style) { m_textStyle = style; Invalidate(); }
    RECT GetTextPadding() const { return m_textPadding; }
    void SetTextPadding(const RECT& rc) { m_textPadding = rc; NeedParentUpdate(); }
    // Where the text goes: the control's rectangle less the text padding, window pixels.
    RECT GetTextRect() const;
    bool IsShowHtml() const { return m_showHtml; }
    void SetShowHtml(bool showHtml = true) { m_showHtml = showHtml; NeedParentUpdate(); }
    bool IsAutoCalcWidth() const { return m_autoCalcWidth; }
    void SetAutoCalcWidth(bool autoCalc) { m_autoCalcWidth = autoCalc; NeedParentUpdate(); }
    // The text as shown: markup removed when showhtml is on.
    CDuiString GetShownText() const;

    void SetText(const CDuiString& text) override;
    SIZE EstimateSize(SIZE available) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

protected:
    std::uint32_t m_textColor = 0;
    std::uint32_t m_disabledTextColor = 0;
    int m_font = -1;
    UINT m_textStyle = DT_VCENTER | DT_SINGLELINE;
    RECT m_textPadding;
    bool m_showHtml = false;
    bool m_autoCalcWidth = false;
};

}  // namespace DuiLib
