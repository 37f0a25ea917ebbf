// CPictureUI: a control that shows a bitmap it owns (a decoded photo or thumbnail), or the
// part of it given by a source rectangle.
#pragma once

#include <memory>

#include "platform/duilib/bitmap.h"
#include "platform/duilib/label.h"

namespace DuiLib {

class CPictureUI : public CLabelUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    // Takes the bitmap; an empty source rectangle means the whole bitmap.
    void SetBitmap(std::unique_ptr<CBitmap> bitmap, const RECT& source = RECT{});
    const CBitmap* GetBitmap() const { return m_bitmap.get(); }
    RECT GetBitmapSource() const { return m_source; }
    // Frees the bitmap (the name is the one the program's code calls).
    void DestoryBitmap();

private:
    std::unique_ptr<CBitmap> m_bitmap;
    RECT m_source;
};

}  // namespace DuiLib
