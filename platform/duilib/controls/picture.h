// CPictureUI: a control that shows a bitmap it owns (a decoded photo or thumbnail), or the
// part of it given by a source rectangle: centred in the control, never enlarged, shrunk to
// fit when it is larger.
#pragma once

#include "platform/bitmap/bitmap.h"
#include "platform/duilib/controls/label.h"

namespace DuiLib {

class CPictureUI : public CLabelUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    // Takes the bitmap; an empty source rectangle means the whole bitmap.
    void SetBitmap(Bitmap bitmap, const RECT& source = RECT{});
    // Null while the control holds no picture.
    const Bitmap* GetBitmap() const { return m_bitmap.Empty() ? nullptr : &m_bitmap; }
    RECT GetBitmapSource() const { return m_source; }
    // Frees the bitmap (the name is the one the program's code calls).
    void DestoryBitmap();
    // Hands the bitmap over and holds none afterwards (read GetBitmapSource first).
    Bitmap TakeBitmap();
    bool DoPaint(HDC hDC, const RECT& rcPaint) override;

private:
    Bitmap m_bitmap;
    RECT m_source;
};

}  // namespace DuiLib
