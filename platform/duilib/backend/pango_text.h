// Text through Pango: measuring for layout and drawing for the painter. Fonts are the
// skin's <Font> entries; sizes are pixels, scaled by the window's DPI factor. Scripts,
// right-to-left paragraphs and fallback fonts are Pango's (auto direction per paragraph).
#pragma once

#include <string_view>

#include "platform/duilib/backend/cairo_handles.h"
#include "platform/duilib/core/text_measurer.h"

namespace DuiLib {

FontDescriptionPtr MakeFontDescription(const TFontInfo& font, int scalePercent);

class CPangoTextMeasurer : public ITextMeasurer {
public:
    CPangoTextMeasurer();
    SIZE MeasureText(std::wstring_view text, const TFontInfo& font) override;
    SIZE MeasureWrappedText(std::wstring_view text, const TFontInfo& font, int width, int scalePercent) override;

private:
    PangoContextPtr m_context;
};

struct TTextDrawing {
    RECT rect;                // where the text goes, window pixels
    std::uint32_t color = 0;  // ARGB
    UINT style = 0;           // DT_ flags
    int scalePercent = 100;
};

void DrawText(cairo_t* cr, std::wstring_view text, const TFontInfo& font, const TTextDrawing& how);
// The layout DrawText draws; null for a text it draws nothing of.
PangoLayoutPtr LayOutText(cairo_t* cr, std::wstring_view text, const TFontInfo& font, const TTextDrawing& how);

}  // namespace DuiLib
