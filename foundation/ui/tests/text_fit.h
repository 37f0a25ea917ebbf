// Display tests: every visible text of a window fits its control (wrapped texts in height
// too), measured with Pango as the painter lays it out.
#pragma once

#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <functional>
#include <string>

#include "platform/duilib/backend/cairo_handles.h"
#include "platform/duilib/backend/pango_text.h"
#include "platform/duilib/controls/container.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/core/window_impl_base.h"
#include "platform/text/utf.h"

inline DuiLib::SIZE MeasuredTextSize(DuiLib::CPaintManagerUI& pm, DuiLib::CLabelUI& label)
{
    using namespace DuiLib;
    const DuiLib::RECT rc = label.GetTextRect();
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    CairoPtr cr(cairo_create(surface.get()));
    PangoLayoutPtr layout(pango_cairo_create_layout(cr.get()));
    FontDescriptionPtr font = MakeFontDescription(*pm.GetFont(label.GetFont()), 100);
    pango_layout_set_font_description(layout.get(), font.get());
    const std::string text = WideToUtf8(label.GetShownText());
    pango_layout_set_text(layout.get(), text.c_str(), -1);
    if ((label.GetTextStyle() & DT_WORDBREAK) != 0) {
        pango_layout_set_width(layout.get(), (rc.right - rc.left) * PANGO_SCALE);
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    DuiLib::SIZE size{};
    pango_layout_get_pixel_size(layout.get(), &size.cx, &size.cy);
    return size;
}

// Every visible label, button or option with a plain text under root (edit boxes and
// formatted texts aside) fits.
inline void ExpectTextsFit(DuiLib::CPaintManagerUI& pm, DuiLib::CControlUI* root)
{
    std::function<void(DuiLib::CControlUI*)> check = [&](DuiLib::CControlUI* control) {
        if (control == nullptr || !control->IsVisible()) return;
        auto* label = dynamic_cast<DuiLib::CLabelUI*>(control);
        if (label != nullptr && dynamic_cast<DuiLib::CEditUI*>(control) == nullptr && !label->IsShowHtml() &&
            !label->GetText().empty()) {
            const DuiLib::RECT rc = label->GetTextRect();
            const DuiLib::SIZE needed = MeasuredTextSize(pm, *label);
            EXPECT_LE(needed.cx, rc.right - rc.left) << WideToUtf8(label->GetName());
            EXPECT_LE(needed.cy, rc.bottom - rc.top) << WideToUtf8(label->GetName());
        }
        if (auto* container = dynamic_cast<DuiLib::CContainerUI*>(control))
            for (int i = 0; i < container->GetCount(); ++i) check(container->GetItemAt(i));
    };
    check(root);
}
