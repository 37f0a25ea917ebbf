/*
 * Holds one bitmap and a source rectangle within it; SetBitmap, DestoryBitmap and TakeBitmap each
 * replace both together and invalidate, and DoPaint draws the source part after the label's own
 * painting, scaled down only and centred in the control's position.
 */
#include "platform/duilib/controls/picture.h"

#include <algorithm>

#include "platform/duilib/controls/render_engine.h"

namespace DuiLib {

const wchar_t* CPictureUI::GetClass() const { return L"PictureUI"; }

void* CPictureUI::GetInterface(const CDuiString& name)
{
    return name == L"Picture" ? this : CLabelUI::GetInterface(name);
}

void CPictureUI::SetBitmap(Bitmap bitmap, const RECT& source)
{
    m_bitmap = std::move(bitmap);
    // A zero or inverted width or height selects the whole bitmap: the default RECT{} becomes {0,
    // 0, Width, Height}.
    bool whole = source.right <= source.left || source.bottom <= source.top;
    m_source = whole ? RECT{0, 0, m_bitmap.Width(), m_bitmap.Height()} : source;
    Invalidate();
}

void CPictureUI::DestoryBitmap()
{
    m_bitmap = Bitmap();
    m_source = RECT{};
    Invalidate();
}

Bitmap CPictureUI::TakeBitmap()
{
    Bitmap taken = std::move(m_bitmap);
    m_bitmap = Bitmap();
    m_source = RECT{};
    Invalidate();
    return taken;
}

bool CPictureUI::DoPaint(HDC hDC, const RECT& rcPaint)
{
    CLabelUI::DoPaint(hDC, rcPaint);
    const int width = m_source.right - m_source.left;
    const int height = m_source.bottom - m_source.top;
    if (hDC == nullptr || m_bitmap.Empty() || width <= 0 || height <= 0) return true;
    const RECT& box = GetPos();
    const int boxWidth = box.right - box.left;
    const int boxHeight = box.bottom - box.top;
    if (boxWidth <= 0 || boxHeight <= 0) return true;
    // Capping the scale at 1.0 keeps small sources at natural size; a 400x300 source in a 200x200
    // box gets 0.5 and draws 200x150, 25 pixels below the box's top.
    const double scale = std::min({1.0, static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height});
    const int drawnWidth = std::max(1, static_cast<int>(width * scale));
    const int drawnHeight = std::max(1, static_cast<int>(height * scale));
    const int left = box.left + (boxWidth - drawnWidth) / 2;
    const int top = box.top + (boxHeight - drawnHeight) / 2;
    CRenderEngine::DrawImage(hDC, m_bitmap, RECT{left, top, left + drawnWidth, top + drawnHeight}, rcPaint, m_source);
    return true;
}

}  // namespace DuiLib
