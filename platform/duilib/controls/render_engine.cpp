/*
 * Forwards each CRenderEngine drawing call to the one engine held in a file-scope pointer, so with
 * no engine installed every draw does nothing and DrawImageString reports false. CRenderClip
 * brackets a push and a pop on the engine it captured at construction.
 */
#include "platform/duilib/controls/render_engine.h"

namespace DuiLib {

namespace {
// Set by the backend at start-up (or a test), UI thread only.
IRenderEngine* g_engine = nullptr;
}  // namespace

void SetRenderEngine(IRenderEngine* engine) { g_engine = engine; }
IRenderEngine* GetRenderEngine() { return g_engine; }

void CRenderEngine::DrawTextW(HDC hDC, CPaintManagerUI* pm, const RECT& rc, std::wstring_view text, DWORD color,
                              int font, UINT style)
{
    if (g_engine != nullptr) g_engine->DrawText(hDC, pm, rc, text, color, font, style, false);
}

void CRenderEngine::DrawHtmlText(HDC hDC, CPaintManagerUI* pm, const RECT& rc, std::wstring_view text, DWORD color,
                                 int font, UINT style)
{
    // Differs from DrawTextW only in the final flag passed to the engine.
    if (g_engine != nullptr) g_engine->DrawText(hDC, pm, rc, text, color, font, style, true);
}

bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* pm, const RECT& rcItem, const RECT& rcPaint,
                                    std::wstring_view image)
{
    // False both when no engine is installed and when the engine cannot draw the image.
    return g_engine != nullptr && g_engine->DrawImageString(hDC, pm, rcItem, rcPaint, image);
}

void CRenderEngine::DrawImage(HDC hDC, const Bitmap& bitmap, const RECT& rc, const RECT& rcPaint,
                              const RECT& rcBmpPart, bool alpha, std::uint8_t fade)
{
    if (g_engine != nullptr) g_engine->DrawImage(hDC, bitmap, rc, rcPaint, rcBmpPart, alpha, fade);
}

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color)
{
    if (g_engine != nullptr) g_engine->DrawColor(hDC, rc, color);
}

void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int size, DWORD color)
{
    if (g_engine != nullptr) g_engine->DrawLine(hDC, rc, size, color);
}

// Nested CRenderClip scopes end in reverse order, so pops match pushes last-first and the engine's
// clip stack stays paired.
CRenderClip::CRenderClip(HDC hDC, const RECT& rc) : m_hDC(hDC), m_engine(g_engine)
{
    if (m_engine != nullptr) m_engine->PushClip(hDC, rc);
}

CRenderClip::~CRenderClip()
{
    if (m_engine != nullptr) m_engine->PopClip(m_hDC);
}

}  // namespace DuiLib
