#include "platform/duilib/controls/picture.h"

namespace DuiLib {

const wchar_t* CPictureUI::GetClass() const { return L"PictureUI"; }

void* CPictureUI::GetInterface(const CDuiString& name)
{
    return name == L"Picture" ? this : CLabelUI::GetInterface(name);
}

void CPictureUI::SetBitmap(Bitmap bitmap, const RECT& source)
{
    m_bitmap = std::move(bitmap);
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

}  // namespace DuiLib
