// Display tests: every visible text of a window fits its control (wrapped texts in height
// too), measured with Pango as the painter lays it out, and no container cuts the control.
#pragma once

#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <functional>
#include <string>

#include "platform/duilib/backend/cairo_handles.h"
#include "platform/duilib/backend/pango_text.h"
#include "platform/duilib/controls/container.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/core/test_support.h"
#include "platform/duilib/core/window_impl_base.h"
#include "platform/text/utf.h"

inline DuiLib::SIZE MeasuredTextSize(DuiLib::CPaintManagerUI& pm, DuiLib::CLabelUI& label)
{
    using namespace DuiLib;
    const DuiLib::RECT rc = label.GetTextRect();
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    CairoPtr cr(cairo_create(surface.get()));
    PangoLayoutPtr layout(pango_cairo_create_layout(cr.get()));
    FontDescriptionPtr font = MakeFontDescription(*pm.GetFont(label.GetFont()), pm.GetDPIObj()->GetScale());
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

// Calls fn(label, clip) for every visible label, button or option with a plain text under
// root (edit boxes, formatted texts and rows out of view aside), clip being where its
// containers let it draw:
// the inner rectangles of those above it that do not scroll (containers clip their children
// there; what scrolls out of view is shown by scrolling, a float child may cover the inset).
inline void ForEachShownText(DuiLib::CPaintManagerUI& pm, DuiLib::CControlUI* root,
                             const std::function<void(DuiLib::CLabelUI&, const DuiLib::CDuiRect&)>& fn)
{
    using DuiLib::CDuiRect;
    std::function<void(DuiLib::CControlUI*, const CDuiRect&)> walk = [&](DuiLib::CControlUI* control,
                                                                         const CDuiRect& clip) {
        if (control == nullptr || !control->IsVisible()) return;
        // A large list's row out of view is not laid out, nor drawn, even when it holds its
        // controls (looked into by name).
        if (auto* row = dynamic_cast<DuiLib::CListContainerElementUI*>(control);
            row != nullptr && row->IsContentLent() && !row->IsInView())
            return;
        auto* label = dynamic_cast<DuiLib::CLabelUI*>(control);
        if (label != nullptr && dynamic_cast<DuiLib::CEditUI*>(control) == nullptr && !label->IsShowHtml() &&
            !label->GetText().empty())
            fn(*label, clip);
        auto* container = dynamic_cast<DuiLib::CContainerUI*>(control);
        if (container == nullptr) return;
        const DuiLib::RECT inset = pm.GetDPIObj()->Scale(container->GetInset());
        const DuiLib::RECT& pos = container->GetPos();
        const CDuiRect inner = clip.Intersect(
            DuiLib::RECT{pos.left + inset.left, pos.top + inset.top, pos.right - inset.right, pos.bottom - inset.bottom});
        const DuiLib::SIZE range = container->GetScrollRange();
        const bool scrolls = range.cx > 0 || range.cy > 0;
        for (int i = 0; i < container->GetCount(); ++i) {
            DuiLib::CControlUI* child = container->GetItemAt(i);
            if (child == nullptr) continue;
            if (scrolls) walk(child, CDuiRect(child->GetPos()));
            else walk(child, child->IsFloat() ? clip.Intersect(pos) : inner);
        }
    };
    if (root != nullptr) walk(root, CDuiRect(root->GetPos()));
}

// No container cuts a text's control.
inline void ExpectTextsUncut(DuiLib::CPaintManagerUI& pm, DuiLib::CControlUI* root)
{
    ForEachShownText(pm, root, [](DuiLib::CLabelUI& label, const DuiLib::CDuiRect& clip) {
        const DuiLib::RECT shown = clip.Intersect(label.GetPos());
        EXPECT_EQ(shown, label.GetPos()) << WideToUtf8(label.GetName()) << " is cut by its container";
    });
}

// Every text fits its control (wrapped texts in height too), and no container cuts it.
inline void ExpectTextsFit(DuiLib::CPaintManagerUI& pm, DuiLib::CControlUI* root)
{
    ForEachShownText(pm, root, [&pm](DuiLib::CLabelUI& label, const DuiLib::CDuiRect&) {
        const DuiLib::RECT rc = label.GetTextRect();
        const DuiLib::SIZE needed = MeasuredTextSize(pm, label);
        EXPECT_LE(needed.cx, rc.right - rc.left) << WideToUtf8(label.GetName());
        EXPECT_LE(needed.cy, rc.bottom - rc.top) << WideToUtf8(label.GetName());
    });
    ExpectTextsUncut(pm, root);
}
