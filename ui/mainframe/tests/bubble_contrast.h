// How readable a chat bubble's text is: the contrast ratio (WCAG 2, from the relative
// luminance of sRGB colours) of each text the bubble paints against what it is painted on,
// the middle of the skin's bubble image drawn under it or else the pane's background.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/duilib/backend/skin_images.h"
#include "platform/duilib/controls/image_string.h"
#include "platform/duilib/controls/render_recorder.h"
#include "ui/lists/sms_element.h"

namespace mainframe_test {

inline double RelativeLuminance(std::uint32_t argb)
{
    const auto linear = [](std::uint32_t channel) {
        const double c = static_cast<double>(channel & 0xFF) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(argb >> 16) + 0.7152 * linear(argb >> 8) + 0.0722 * linear(argb);
}

inline double ContrastRatio(std::uint32_t a, std::uint32_t b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The opaque colour in the middle of an image string's picture as the window loads it; 0
// when it does not load or is transparent there.
inline std::uint32_t MiddleColour(const DuiLib::CPaintManagerUI& pm, const std::wstring& imageString)
{
    DuiLib::CSkinImageCache images;
    cairo_surface_t* image = images.GetForWindow(pm, DuiLib::ParseImageString(imageString));
    if (image == nullptr || cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32) return 0;
    cairo_surface_flush(image);
    const int x = cairo_image_surface_get_width(image) / 2;
    const int y = cairo_image_surface_get_height(image) / 2;
    std::uint32_t pixel = 0;  // premultiplied ARGB in the machine's byte order
    std::memcpy(&pixel, cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image) + 4 * x, 4);
    const std::uint32_t alpha = pixel >> 24;
    if (alpha != 0xFF) return 0;
    return pixel;
}

struct PaintedText {
    std::wstring text;
    std::uint32_t colour;
    std::uint32_t under;
};

// Every text the bubble paints with the colour under it: the last image painted before it
// that holds the text's middle, else the pane's colour.
inline std::vector<PaintedText> PaintedTexts(CListSMSElementUI& bubble, const DuiLib::CPaintManagerUI& pm,
                                             std::uint32_t paneColour)
{
    DuiLib::test::CRenderRecorder recorder;
    bubble.DoPaint(nullptr, bubble.GetPos());
    std::vector<PaintedText> texts;
    std::vector<std::pair<DuiLib::RECT, std::wstring>> images;
    for (const DuiLib::test::TRenderCall& call : recorder.calls) {
        if (call.what == L"image") images.emplace_back(call.rc, call.text);
        if (call.what != L"text" || call.text.empty()) continue;
        const long x = (call.rc.left + call.rc.right) / 2;
        const long y = (call.rc.top + call.rc.bottom) / 2;
        std::uint32_t under = paneColour;
        for (auto image = images.rbegin(); image != images.rend(); ++image) {
            const DuiLib::RECT& rc = image->first;
            if (x < rc.left || x >= rc.right || y < rc.top || y >= rc.bottom) continue;
            under = MiddleColour(pm, image->second);
            break;
        }
        texts.push_back({call.text, call.color, under});
    }
    return texts;
}

}  // namespace mainframe_test
