// Paints controls with Cairo: background colour (rounded by borderround), background image,
// the state image of buttons and options, the text of labels and edits, the border.
#pragma once

#include "platform/duilib/backend/skin_images.h"
#include "platform/duilib/core/display_backend.h"

namespace DuiLib {

class CPaintManagerUI;

class CCairoPainter : public IControlPainter {
public:
    void PaintControl(HDC hDC, CControlUI* control) override;

private:
    void PaintImage(cairo_t* cr, CPaintManagerUI& pm, const CDuiString& image, const RECT& rc);
    void PaintStateImage(cairo_t* cr, CPaintManagerUI& pm, CControlUI* control);
    void PaintText(cairo_t* cr, CPaintManagerUI& pm, CControlUI* control);

    CSkinImageCache m_images;
};

// A rectangle path with elliptic corners of radii rx, ry (a plain one when either is 0).
void RoundedRectanglePath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry);

// Paints the window's whole tree (laying it out first when needed) onto cr.
void PaintWindowTree(cairo_t* cr, CPaintManagerUI& pm);

}  // namespace DuiLib
