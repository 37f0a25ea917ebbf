#include "platform/duilib/backend/pango_text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <string>

#include "platform/text/utf.h"
#include "platform/duilib/backend/cairo_color.h"
#include "platform/duilib/controls/label.h"

namespace DuiLib {

namespace {

void SetLayoutText(PangoLayout* layout, std::wstring_view text)
{
    std::string utf8 = WideToUtf8(std::wstring(text));
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
}

// How a DT_WORDBREAK text breaks its lines: between words, and inside a word wider than a
// line.
constexpr PangoWrapMode kWordBreaks = PANGO_WRAP_WORD_CHAR;

// Where the count of a text that ends in one in brackets starts (at the blank before it);
// npos for a text without one.
std::size_t CountStart(std::wstring_view text)
{
    if (text.size() < 4 || text.back() != L')') return std::wstring_view::npos;
    const std::size_t open = text.rfind(L" (");
    return open == 0 ? std::wstring_view::npos : open;
}

// Shortens the name of a single-line text that ends in a count and does not fit the
// layout's width: as much of the name as fits whole characters, an ellipsis, the count.
// The layout keeps ellipsizing the text when not even the count fits.
void KeepCount(PangoLayout* layout, std::wstring_view text)
{
    const std::size_t start = CountStart(text);
    if (start == std::wstring_view::npos || !pango_layout_is_ellipsized(layout)) return;
    const std::wstring_view name = text.substr(0, start);
    const std::wstring_view count = text.substr(start);
    const auto shortened = [&](std::size_t kept) {
        // never between a character and a mark on it
        while (kept > 0 && g_unichar_ismark(static_cast<gunichar>(name[kept]))) --kept;
        std::wstring cut(name.substr(0, kept));
        while (!cut.empty() && cut.back() == L' ') cut.pop_back();
        return cut + L"\u2026" + std::wstring(count);
    };
    const auto fits = [&](const std::wstring& candidate) {
        SetLayoutText(layout, candidate);
        return !pango_layout_is_ellipsized(layout);
    };
    if (!fits(shortened(0))) {
        SetLayoutText(layout, text);
        return;
    }
    std::size_t low = 0;  // fits
    std::size_t high = name.size();  // does not: the whole text did not
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (fits(shortened(middle))) low = middle;
        else high = middle;
    }
    SetLayoutText(layout, shortened(low));
}

}  // namespace

FontDescriptionPtr MakeFontDescription(const TFontInfo& font, int scalePercent)
{
    FontDescriptionPtr desc(pango_font_description_new());
    std::string family = font.name.empty() ? std::string("Noto Sans") : WideToUtf8(font.name);
    pango_font_description_set_family(desc.get(), family.c_str());
    int pixels = std::max(1, font.size) * scalePercent / 100;
    pango_font_description_set_absolute_size(desc.get(), static_cast<double>(pixels) * PANGO_SCALE);
    pango_font_description_set_weight(desc.get(), font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc.get(), font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return desc;
}

namespace {

// Pango loads the font configuration on a thread of its own, which reads the environment
// while it runs; listing the families waits for it, so that nothing of it still runs once a
// measurer exists and its maker may set variables again.
void WaitForFontSetUp(PangoFontMap* fonts)
{
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(fonts, &families, &count);
    g_free(families);
}

}  // namespace

CPangoTextMeasurer::CPangoTextMeasurer()
    : m_context(pango_font_map_create_context(pango_cairo_font_map_get_default()))
{
    WaitForFontSetUp(pango_cairo_font_map_get_default());
    pango_cairo_context_set_resolution(m_context.get(), 96.0);
}

SIZE CPangoTextMeasurer::MeasureText(std::wstring_view text, const TFontInfo& font)
{
    PangoLayoutPtr layout(pango_layout_new(m_context.get()));
    FontDescriptionPtr desc = MakeFontDescription(font, 100);
    pango_layout_set_font_description(layout.get(), desc.get());
    SetLayoutText(layout.get(), text);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout.get(), &width, &height);
    return SIZE{width, height};
}

SIZE CPangoTextMeasurer::MeasureWrappedText(std::wstring_view text, const TFontInfo& font, int width, int scalePercent)
{
    PangoLayoutPtr layout(pango_layout_new(m_context.get()));
    FontDescriptionPtr desc = MakeFontDescription(font, scalePercent);
    pango_layout_set_font_description(layout.get(), desc.get());
    SetLayoutText(layout.get(), text);
    pango_layout_set_width(layout.get(), std::max(width, 1) * PANGO_SCALE);
    pango_layout_set_wrap(layout.get(), kWordBreaks);
    int textWidth = 0, height = 0;
    pango_layout_get_pixel_size(layout.get(), &textWidth, &height);
    return SIZE{textWidth, height};
}

PangoLayoutPtr LayOutText(cairo_t* cr, std::wstring_view text, const TFontInfo& font, const TTextDrawing& how)
{
    const int width = how.rect.right - how.rect.left, height = how.rect.bottom - how.rect.top;
    if (text.empty() || width <= 0 || height <= 0) return nullptr;
    PangoLayoutPtr layout(pango_cairo_create_layout(cr));
    FontDescriptionPtr desc = MakeFontDescription(font, how.scalePercent);
    pango_layout_set_font_description(layout.get(), desc.get());
    SetLayoutText(layout.get(), text);
    pango_layout_set_width(layout.get(), width * PANGO_SCALE);
    if ((how.style & DT_WORDBREAK) != 0) {
        pango_layout_set_wrap(layout.get(), kWordBreaks);
        // Pango's cut guesses a line's height from the line before, so it drops a last line that
        // fits when the lines differ in height (a path below a line of Japanese): only a text
        // that does not fit is cut.
        int textWidth = 0, textHeight = 0;
        pango_layout_get_pixel_size(layout.get(), &textWidth, &textHeight);
        if (textHeight > height) {
            pango_layout_set_height(layout.get(), height * PANGO_SCALE);
            pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
        }
    } else {
        pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
        pango_layout_set_ellipsize(layout.get(), (how.style & DT_END_ELLIPSIS) != 0 ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
        constexpr UINT kCountKept = DT_END_ELLIPSIS | DT_KEEP_COUNT;
        if ((how.style & kCountKept) == kCountKept) KeepCount(layout.get(), text);
    }
    // Alignment is relative to the paragraph's direction: "left" starts a right-to-left text
    // on the right, as the mirrored skins expect.
    if ((how.style & DT_CENTER) != 0) pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
    else if ((how.style & DT_RIGHT) != 0) pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT);
    else pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT);
    return layout;
}

void DrawText(cairo_t* cr, std::wstring_view text, const TFontInfo& font, const TTextDrawing& how)
{
    PangoLayoutPtr layout = LayOutText(cr, text, font, how);
    if (!layout) return;
    const int width = how.rect.right - how.rect.left, height = how.rect.bottom - how.rect.top;
    int textWidth = 0, textHeight = 0;
    pango_layout_get_pixel_size(layout.get(), &textWidth, &textHeight);
    int y = how.rect.top;
    if ((how.style & DT_VCENTER) != 0) y += (height - textHeight) / 2;
    else if ((how.style & DT_BOTTOM) != 0) y += height - textHeight;
    cairo_save(cr);
    cairo_rectangle(cr, how.rect.left, how.rect.top, width, height);
    cairo_clip(cr);
    SetSourceArgb(cr, how.color);
    cairo_move_to(cr, how.rect.left, y);
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
}

}  // namespace DuiLib
