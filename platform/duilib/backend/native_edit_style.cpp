#include "platform/duilib/backend/native_edit_style.h"

#include <cctype>
#include <cstdio>

#include "platform/duilib/backend/pango_text.h"

namespace DuiLib {

namespace {

// Skin text goes into a style sheet: a family name keeps only the characters names use.
std::string SafeFamily(const char* family)
{
    std::string safe;
    for (const char* p = family != nullptr ? family : ""; *p != '\0'; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (std::isalnum(c) != 0 || c == ' ' || c == '-' || c == '_' || c >= 0x80) safe += static_cast<char>(c);
    }
    return safe;
}

}  // namespace

std::string NativeEditCss(const TFontInfo& font, std::uint32_t textColor, int scalePercent)
{
    // The very font description the painter draws the control's text with.
    FontDescriptionPtr desc = MakeFontDescription(font, scalePercent);
    int pixels = pango_font_description_get_size(desc.get()) / PANGO_SCALE;
    bool bold = pango_font_description_get_weight(desc.get()) >= PANGO_WEIGHT_BOLD;
    bool italic = pango_font_description_get_style(desc.get()) == PANGO_STYLE_ITALIC;
    // Whole numbers only: the style sheet must not depend on the locale's decimal point.
    unsigned milli = (((textColor >> 24) & 0xFFu) * 1000u + 127u) / 255u;
    char color[64];
    std::snprintf(color, sizeof color, "rgba(%u,%u,%u,%u.%03u)", (textColor >> 16) & 0xFFu, (textColor >> 8) & 0xFFu,
                  textColor & 0xFFu, milli / 1000u, milli % 1000u);
    return "entry { min-height: 0; margin: 0; padding: 0; border: none; border-radius: 0; box-shadow: none; "
           "outline: none; background: none; color: " + std::string(color) + "; font-family: \"" +
           SafeFamily(pango_font_description_get_family(desc.get())) + "\"; font-size: " + std::to_string(pixels) +
           "px; font-weight: " + (bold ? "bold" : "normal") + "; font-style: " + (italic ? "italic" : "normal") + "; }";
}

}  // namespace DuiLib
