// CRenderEngine: the drawing calls of controls that paint themselves (list elements that
// draw bubbles, avatars and check boxes). They go through one seam: the display backend
// installs an engine that draws with Cairo and Pango, tests install one that records the
// calls; without an engine nothing is drawn. Rectangles are window pixels, colours ARGB,
// fonts indexes of the window's <Font> list, styles the DT_ flags of label.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/duilib/core/ui_types.h"

class Bitmap;

namespace DuiLib {

class CPaintManagerUI;

class IRenderEngine {
public:
    virtual ~IRenderEngine() = default;
    // Plain text; with html the small markup of html_text.h is taken out first.
    virtual void DrawText(HDC hDC, CPaintManagerUI* pm, const RECT& rc, std::wstring_view text, DWORD color, int font,
                          UINT style, bool html) = 0;
    // An image string (or bare file name) of the window's skin into rcItem; false when the
    // image is not in the skin package.
    virtual bool DrawImageString(HDC hDC, CPaintManagerUI* pm, const RECT& rcItem, const RECT& rcPaint,
                                 std::wstring_view image) = 0;
    // The part rcBmpPart of the bitmap stretched into rc; alpha false draws it opaque.
    virtual void DrawImage(HDC hDC, const Bitmap& bitmap, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                           bool alpha, std::uint8_t fade) = 0;
    virtual void DrawColor(HDC hDC, const RECT& rc, DWORD color) = 0;
    // A line from (left, top) to (right, bottom), size pixels wide.
    virtual void DrawLine(HDC hDC, const RECT& rc, int size, DWORD color) = 0;
    // Everything drawn until the matching PopClip stays inside rc as well as inside the clips
    // pushed before. Through CRenderClip only, so that pushes and pops pair up.
    virtual void PushClip(HDC hDC, const RECT& rc) = 0;
    virtual void PopClip(HDC hDC) = 0;
};

// The engine of every window (set by the backend at start-up, or by a test); null: none.
void SetRenderEngine(IRenderEngine* engine);
IRenderEngine* GetRenderEngine();

// Keeps drawing inside a rectangle while it lives (a container around its children); nested
// clips intersect.
class CRenderClip {
public:
    CRenderClip(HDC hDC, const RECT& rc);
    ~CRenderClip();
    CRenderClip(const CRenderClip&) = delete;
    CRenderClip& operator=(const CRenderClip&) = delete;

private:
    HDC m_hDC;
    // The engine that got the push gets the pop, whatever is installed meanwhile.
    IRenderEngine* m_engine;
};

// The program's spelling of the calls.
class CRenderEngine {
public:
    static void DrawTextW(HDC hDC, CPaintManagerUI* pm, const RECT& rc, std::wstring_view text, DWORD color, int font,
                          UINT style);
    static void DrawHtmlText(HDC hDC, CPaintManagerUI* pm, const RECT& rc, std::wstring_view text, DWORD color,
                             int font, UINT style);
    static bool DrawImageString(HDC hDC, CPaintManagerUI* pm, const RECT& rcItem, const RECT& rcPaint,
                                std::wstring_view image);
    static void DrawImage(HDC hDC, const Bitmap& bitmap, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                          bool alpha = false, std::uint8_t fade = 255);
    static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
    static void DrawLine(HDC hDC, const RECT& rc, int size, DWORD color);
};

}  // namespace DuiLib
