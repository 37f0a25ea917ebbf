/*
 * Turns a control's skin properties into Cairo calls. PaintControl paints in a fixed order
 * (background colour, background image, state image, progress fore part and slider thumb, text,
 * border), so each later layer covers the earlier ones. Images come from the CSkinImageCache
 * member, fetched at the window's output scale. The same object is the render engine for controls
 * that paint themselves, and the HDC they pass is used as the Cairo context. PushClip and PopClip
 * save and restore Cairo state, so they must come in pairs.
 */
#include "platform/duilib/backend/cairo_painter.h"

#include <algorithm>
#include <cmath>

#include "platform/duilib/backend/cairo_color.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/backend/pango_text.h"
#include "platform/bitmap/bitmap.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/combo.h"
#include "platform/duilib/controls/html_text.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/progress.h"
#include "platform/duilib/core/menu_wnd.h"
#include "platform/duilib/core/paint_manager.h"

namespace DuiLib {

namespace {

// Opaque, since its top byte is FF.
constexpr std::uint32_t kTipTextColor = 0xFF9AA5B1;

}  // namespace

void RoundedRectanglePath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry)
{
    // Radii are capped at half a side so opposite corners never overlap: w 10 with rx 8 gives rx
    // 5.
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // Scaling by the radii lets unit-circle arcs draw elliptic corners; in that space the width is
    // w/rx, so w 100 with rx 10 puts the right arcs' centres at x 9.
    cairo_scale(cr, rx, ry);
    double sw = w / rx, sh = h / ry;
    cairo_arc(cr, sw - 1, 1, 1, -M_PI / 2, 0);
    cairo_arc(cr, sw - 1, sh - 1, 1, 0, M_PI / 2);
    cairo_arc(cr, 1, sh - 1, 1, M_PI / 2, M_PI);
    cairo_arc(cr, 1, 1, 1, M_PI, 3 * M_PI / 2);
    // The path keeps its device-space points after the restore, and later strokes use the caller's
    // unscaled transform.
    cairo_restore(cr);
    cairo_close_path(cr);
}

namespace {

// The top byte is alpha; a colour with 0 there counts as no colour and is not painted.
bool HasAlpha(std::uint32_t argb) { return (argb >> 24) != 0; }

// How many device pixels one skin pixel becomes: the window's DPI factor times the
// screen's own scale (a HiDPI screen under GDK_SCALE).
double OutputScale(cairo_t* cr, const CPaintManagerUI& pm)
{
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
    // The DPI scale is a percentage: 150 on a surface with device scale 2 gives 3.
    return pm.GetDPIObj()->GetScale() / 100.0 * sx;
}

void PaintBorder(cairo_t* cr, CControlUI* control, const CDuiRect& rc, const SIZE& round)
{
    std::uint32_t color = control->GetBorderColor();
    RECT size = control->GetBorderSize();
    if (!HasAlpha(color)) return;
    SetSourceArgb(cr, color);
    // With four equal sides, one stroked and possibly rounded frame is drawn; otherwise each side
    // is filled as its own strip, without rounding.
    bool uniform = size.left == size.top && size.top == size.right && size.right == size.bottom;
    if (uniform) {
        // A border colour without a size draws the one-pixel frame.
        double width = std::max(1, control->Scale(size.left));
        // A stroke is centred on its path, so insetting by half the width keeps it inside rc: a
        // width of 2 puts the path 1 pixel in.
        RoundedRectanglePath(cr, rc.left + width / 2, rc.top + width / 2, rc.GetWidth() - width, rc.GetHeight() - width,
                         round.cx, round.cy);
        cairo_set_line_width(cr, width);
        cairo_stroke(cr);
        return;
    }
    int l = control->Scale(size.left), t = control->Scale(size.top);
    int r = control->Scale(size.right), b = control->Scale(size.bottom);
    cairo_rectangle(cr, rc.left, rc.top, l, rc.GetHeight());
    cairo_rectangle(cr, rc.left, rc.top, rc.GetWidth(), t);
    cairo_rectangle(cr, rc.right - r, rc.top, r, rc.GetHeight());
    cairo_rectangle(cr, rc.left, rc.bottom - b, rc.GetWidth(), b);
    cairo_fill(cr);
}

}  // namespace

void CCairoPainter::PaintControl(HDC hDC, CControlUI* control)
{
    CPaintManagerUI* pm = control->GetManager();
    CDuiRect rc = control->GetPos();
    if (pm == nullptr || rc.IsEmpty()) return;
    SIZE round{control->Scale(control->GetBorderRound().cx), control->Scale(control->GetBorderRound().cy)};
    std::uint32_t background = control->GetBkColor();
    // A button gives the colour of its current state instead of the plain background.
    if (auto* button = dynamic_cast<CButtonUI*>(control)) background = button->GetDrawnBkColor();
    if (HasAlpha(background)) {
        SetSourceArgb(hDC, background);
        RoundedRectanglePath(hDC, rc.left, rc.top, rc.GetWidth(), rc.GetHeight(), round.cx, round.cy);
        cairo_fill(hDC);
    }
    PaintImage(hDC, *pm, control->GetBkImage(), rc);
    PaintStateImage(hDC, *pm, control);
    PaintProgress(hDC, *pm, control);
    PaintText(hDC, *pm, control);
    PaintBorder(hDC, control, rc, round);
}

void CCairoPainter::PaintImage(cairo_t* cr, CPaintManagerUI& pm, const CDuiString& image, const RECT& rc)
{
    if (image.empty()) return;
    TImageString how = ParseImageString(image);
    // The surface is fetched at the output scale, while drawing is given the DPI percentage.
    DrawSkinImage(cr, m_images.GetForWindow(pm, how, OutputScale(cr, pm)), how, rc, pm.GetDPIObj()->GetScale());
}

void CCairoPainter::PaintProgress(cairo_t* cr, CPaintManagerUI& pm, CControlUI* control)
{
    auto* progress = dynamic_cast<CProgressUI*>(control);
    if (progress == nullptr) return;
    PaintForePart(cr, pm, *progress);
    // A slider's thumb goes over its filled part.
    auto* slider = dynamic_cast<CSliderUI*>(control);
    if (slider != nullptr && !slider->GetThumbImage().empty()) PaintImage(cr, pm, slider->GetThumbImage(), slider->GetThumbRect());
}

void CCairoPainter::PaintForePart(cairo_t* cr, CPaintManagerUI& pm, CProgressUI& progress)
{
    if (progress.GetForeImage().empty()) return;
    int range = progress.GetMaxValue() - progress.GetMinValue();
    // A range of zero or less would divide by zero, so nothing is drawn.
    if (range <= 0) return;
    double done = static_cast<double>(progress.GetValue() - progress.GetMinValue()) / range;
    CDuiRect rc = progress.GetPos();
    // The filled part is the fore image drawn into the done share of the bar.
    if (progress.IsHorizontal()) rc.right = rc.left + static_cast<int>(std::lround(rc.GetWidth() * done));
    else rc.top = rc.bottom - static_cast<int>(std::lround(rc.GetHeight() * done));
    // Value 30 of 0..100 on a bar 200 wide gives done 0.3 and the left 60 pixels; a vertical bar
    // fills from the bottom. A value at the minimum leaves an empty rect.
    if (rc.IsEmpty()) return;
    PaintImage(cr, pm, progress.GetForeImage(), rc);
}

void CCairoPainter::PaintStateImage(cairo_t* cr, CPaintManagerUI& pm, CControlUI* control)
{
    auto* button = dynamic_cast<CButtonUI*>(control);
    if (button == nullptr) return;
    CDuiString image;
    auto* option = dynamic_cast<COptionUI*>(control);
    // States are tried in order: disabled, selected option, partial check box, pushed, hot. A
    // state with an empty image falls back to the normal image.
    if (!button->IsEnabled()) image = button->GetDisabledImage();
    else if (option != nullptr && option->IsSelected()) image = option->GetSelectedImage();
    else if (auto* box = dynamic_cast<CCheckBoxUI*>(control); box != nullptr && box->IsPartial()) image = box->GetPartialImage();
    else if (button->IsPushed()) image = button->GetPushedImage();
    else if (button->IsHot()) image = button->GetHotImage();
    if (image.empty()) image = button->GetNormalImage();
    PaintImage(cr, pm, image, control->GetPos());
    // A checked menu entry shows its check mark over the entry's own picture.
    if (auto* item = dynamic_cast<CMenuElementUI*>(control); item != nullptr && item->IsChecked())
        PaintImage(cr, pm, item->GetCheckImage(), control->GetPos());
}

void CCairoPainter::PaintText(cairo_t* cr, CPaintManagerUI& pm, CControlUI* control)
{
    CDuiString text;
    TTextDrawing how;
    int font = -1;
    if (auto* combo = dynamic_cast<CComboUI*>(control)) {
        // Closed: the selected item's text.
        text = combo->GetText();
        how.rect = combo->GetTextRect();
        how.color = combo->GetDrawnTextColor();
        how.style = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
        font = combo->GetFont();
    } else if (auto* label = dynamic_cast<CLabelUI*>(control)) {
        text = label->GetShownText();
        how.rect = label->GetTextRect();
        how.color = label->GetDrawnTextColor();
        how.style = label->GetTextStyle();
        font = label->GetFont();
        if (auto* edit = dynamic_cast<CEditUI*>(control)) {
            // The native entry over it shows the text meanwhile; while it is empty, the hint
            // shows through it.
            if (IsEditedNatively(edit) && !text.empty()) return;
            // One mask character per character of text, so the length shows but not the content.
            if (edit->IsPasswordMode()) text.assign(text.size(), kPasswordChar);
            if (text.empty()) {
                text = edit->GetTipValue();
                how.color = kTipTextColor;
            }
        }
    }
    // Only combos and labels, edits included, set text; any other control stops here.
    if (text.empty()) return;
    how.scalePercent = pm.GetDPIObj()->GetScale();
    DuiLib::DrawText(cr, text, *pm.GetFont(font), how);
}

void CCairoPainter::DrawText(HDC hDC, CPaintManagerUI* pm, const RECT& rc, std::wstring_view text, DWORD color,
                             int font, UINT style, bool html)
{
    if (hDC == nullptr || pm == nullptr || text.empty()) return;
    TTextDrawing how;
    how.rect = rc;
    how.color = color;
    how.style = style;
    how.scalePercent = pm->GetDPIObj()->GetScale();
    if (html) DuiLib::DrawText(hDC, HtmlPlainText(text), *pm->GetFont(font), how);
    else DuiLib::DrawText(hDC, text, *pm->GetFont(font), how);
}

bool CCairoPainter::DrawImageString(HDC hDC, CPaintManagerUI* pm, const RECT& rcItem, const RECT&,
                                    std::wstring_view image)
{
    if (hDC == nullptr || pm == nullptr || image.empty()) return false;
    TImageString how = ParseImageString(image);
    cairo_surface_t* surface = m_images.GetForWindow(*pm, how, OutputScale(hDC, *pm));
    // A false return tells the caller nothing was drawn.
    if (surface == nullptr) return false;
    DrawSkinImage(hDC, surface, how, rcItem, pm->GetDPIObj()->GetScale());
    return true;
}

void CCairoPainter::DrawImage(HDC hDC, const Bitmap& bitmap, const RECT& rc, const RECT&, const RECT& rcBmpPart,
                              bool alpha, std::uint8_t fade)
{
    CDuiRect dst(rc), part(rcBmpPart);
    if (hDC == nullptr || bitmap.Empty() || dst.IsEmpty() || part.IsEmpty()) return;
    // The bitmap's rows are blue, green, red, alpha: Cairo's own order on this machine.
    CairoSurfacePtr source(cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(bitmap.Pixels()), alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, bitmap.Width(),
        bitmap.Height(), bitmap.Stride()));
    cairo_save(hDC);
    cairo_rectangle(hDC, dst.left, dst.top, dst.GetWidth(), dst.GetHeight());
    cairo_clip(hDC);
    cairo_translate(hDC, dst.left, dst.top);
    // The part is mapped onto dst: a 16-wide part drawn into 32 pixels scales x by 2, and the
    // source offset brings the part's corner to dst's corner.
    cairo_scale(hDC, static_cast<double>(dst.GetWidth()) / part.GetWidth(),
                static_cast<double>(dst.GetHeight()) / part.GetHeight());
    cairo_set_source_surface(hDC, source.get(), -part.left, -part.top);
    cairo_pattern_set_filter(cairo_get_source(hDC), CAIRO_FILTER_GOOD);
    // Edge pixels are repeated, not blended with nothing.
    cairo_pattern_set_extend(cairo_get_source(hDC), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(hDC, fade / 255.0);
    cairo_restore(hDC);
}

void CCairoPainter::DrawColor(HDC hDC, const RECT& rc, DWORD color)
{
    CDuiRect r(rc);
    if (hDC == nullptr || r.IsEmpty()) return;
    SetSourceArgb(hDC, color);
    cairo_rectangle(hDC, r.left, r.top, r.GetWidth(), r.GetHeight());
    cairo_fill(hDC);
}

void CCairoPainter::DrawLine(HDC hDC, const RECT& rc, int size, DWORD color)
{
    if (hDC == nullptr || size <= 0) return;
    SetSourceArgb(hDC, color);
    cairo_set_line_width(hDC, size);
    // Half-pixel offsets keep a one-pixel line on one row of pixels.
    double half = (size % 2 != 0) ? 0.5 : 0.0;
    cairo_move_to(hDC, rc.left + half, rc.top + half);
    cairo_line_to(hDC, rc.right + half, rc.bottom + half);
    cairo_stroke(hDC);
}

void CCairoPainter::PushClip(HDC hDC, const RECT& rc)
{
    if (hDC == nullptr) return;
    CDuiRect r(rc);
    // A Cairo clip only narrows: the pop restores the wider one saved here.
    cairo_save(hDC);
    // Negative sizes are clamped to 0, so an inverted rect gives an empty clip.
    cairo_rectangle(hDC, r.left, r.top, std::max(0, r.GetWidth()), std::max(0, r.GetHeight()));
    cairo_clip(hDC);
}

void CCairoPainter::PopClip(HDC hDC)
{
    // Each PopClip must match one earlier PushClip on the same context, or it restores state saved
    // by other code.
    if (hDC != nullptr) cairo_restore(hDC);
}

void InstallHeadlessCairoPainting()
{
    // Kept for the life of the process, like the display backend's.
    static CCairoPainter painter;
    // One object fills both roles, so controls and self-painting controls share one image cache.
    SetControlPainter(&painter);
    SetRenderEngine(&painter);
}

void PaintWindowTree(cairo_t* cr, CPaintManagerUI& pm)
{
    if (pm.IsUpdateNeeded()) pm.UpdateLayout();
    CControlUI* root = pm.GetRoot();
    if (root == nullptr || !root->IsVisible()) return;
    // The whole root rect is given as the area to paint.
    root->DoPaint(cr, root->GetPos());
}

}  // namespace DuiLib
