/*
 * Draws a list element's picture through the shared cache and uses the skin fallback only when no
 * regular file is at the path, so an undecodable file leaves the box empty.
 */
#include "ui/lists/element_picture.h"

#include "platform/duilib/controls/render_engine.h"
#include "ui/lists/picture_cache.h"

void DrawElementPicture(DuiLib::HDC hDC, DuiLib::CPaintManagerUI* pm, const std::wstring& path, const DuiLib::RECT& rc,
                        const DuiLib::RECT& rcPaint, const std::wstring& fallback)
{
    if (path.empty()) return;
    if (CPictureCache::Shared().Draw(hDC, path, rc, rcPaint) != CPictureCache::Result::kNoFile) return;
    if (!fallback.empty()) DuiLib::CRenderEngine::DrawImageString(hDC, pm, rc, rcPaint, fallback);
}
