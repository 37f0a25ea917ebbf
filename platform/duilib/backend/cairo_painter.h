// Paints controls with Cairo: background colour (rounded by borderround), background image,
// the state image of buttons and options, the reached part of progress bars, the text of
// labels, edits and closed combos, the border. It is also the render engine of the controls
// that draw themselves.
#pragma once

#include "platform/duilib/backend/skin_images.h"
#include "platform/duilib/controls/render_engine.h"
#include "platform/duilib/core/display_backend.h"

namespace DuiLib {

class CPaintManagerUI;
class CProgressUI;

class CCairoPainter : public IControlPainter, public IRenderEngine {
public:
    void PaintControl(HDC hDC, CControlUI* control) override;

    void DrawText(HDC hDC, CPaintManagerUI* pm, const RECT& rc, std::wstring_view text, DWORD color, int font,
                  UINT style, bool html) override;
    bool DrawImageString(HDC hDC, CPaintManagerUI* pm, const RECT& rcItem, const RECT& rcPaint,
                         std::wstring_view image) override;
    void DrawImage(HDC hDC, const Bitmap& bitmap, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                   bool alpha, std::uint8_t fade) override;
    void DrawColor(HDC hDC, const RECT& rc, DWORD color) override;
    void DrawLine(HDC hDC, const RECT& rc, int size, DWORD color) override;
    void PushClip(HDC hDC, const RECT& rc) override;
    void PopClip(HDC hDC) override;

private:
    void PaintImage(cairo_t* cr, CPaintManagerUI& pm, const CDuiString& image, const RECT& rc);
    void PaintStateImage(cairo_t* cr, CPaintManagerUI& pm, CControlUI* control);
    void PaintProgress(cairo_t* cr, CPaintManagerUI& pm, CControlUI* control);
    void PaintForePart(cairo_t* cr, CPaintManagerUI& pm, CProgressUI& progress);
    void PaintText(cairo_t* cr, CPaintManagerUI& pm, CControlUI* control);

    CSkinImageCache m_images;
};

// A rectangle path with elliptic corners of radii rx, ry (a plain one when either is 0).
void RoundedRectanglePath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry);

// Installs a Cairo painter and render engine without opening a display (for programs that
// paint into image surfaces, such as benches); the display backend installs its own.
void InstallHeadlessCairoPainting();

// Paints the window's whole tree (laying it out first when needed) onto cr.
void PaintWindowTree(cairo_t* cr, CPaintManagerUI& pm);

}  // namespace DuiLib
