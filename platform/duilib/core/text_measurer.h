// Text measuring behind an interface: the backend measures with Pango, tests and the
// headless core with a fixed-metrics measurer so that layout is deterministic.
#pragma once

#include <string>
#include <string_view>

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

struct TFontInfo {
    CDuiString name;
    int size = 12;  // pixels at 96 dpi
    bool bold = false;
    bool underline = false;
    bool italic = false;
};

using HFONT = const TFontInfo*;

class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    // Size in 96-dpi pixels of the text on one line per '\n'.
    virtual SIZE MeasureText(std::wstring_view text, const TFontInfo& font) = 0;
    // Size of the text as a DT_WORDBREAK text is drawn into the width (window pixels) at the
    // window's scale: lines broken at its line feeds, between words, and inside a word wider
    // than a line. Window pixels.
    virtual SIZE MeasureWrappedText(std::wstring_view text, const TFontInfo& font, int width, int scalePercent) = 0;
};

// Every character is half the font size wide (at least 1), every line the font size high.
class CFixedTextMeasurer : public ITextMeasurer {
public:
    SIZE MeasureText(std::wstring_view text, const TFontInfo& font) override;
    // Lines broken between characters.
    SIZE MeasureWrappedText(std::wstring_view text, const TFontInfo& font, int width, int scalePercent) override;
};

}  // namespace DuiLib
