// CWndShadow: the drop shadow of a frameless window. The window's shape (its rectangle with
// the skin's round corners), moved by the position offset, casts a shadow that reaches
// `size` pixels beyond it: full darkness up to the last `sharpness` pixels, which fade out.
// A nine-patch image (a DirectUI image string) may take the place of the computed shadow.
// Values are 96-dpi. The skin sets them as <Window> attributes ("shadowsize",
// "shadowsharpness", "shadowdarkness", "shadowposition", "shadowcolor", "shadowimage");
// the program switches the shadow on or off. The display backend draws it outside the
// window, so it takes no input and leaves the window's client area as it is.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/duilib/core/dpi.h"
#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

// Longest reach, soft band and offset of a shadow, 96-dpi.
constexpr int kMaxShadowSize = 40;

class CWndShadow {
public:
    bool IsEnabled() const { return m_enabled; }
    void Enable(bool enable) { m_enabled = enable; }

    int GetSize() const { return m_size; }
    void SetSize(int size);
    int GetSharpness() const { return m_sharpness; }
    void SetSharpness(int sharpness);
    int GetDarkness() const { return m_darkness; }
    void SetDarkness(int darkness);
    POINT GetPosition() const { return m_position; }
    void SetPosition(int x, int y);
    // RGB; the alpha byte is ignored (darkness is the opacity).
    std::uint32_t GetColor() const { return m_color; }
    void SetColor(std::uint32_t rgb) { m_color = rgb & 0xFFFFFF; }
    CDuiString GetImage() const { return m_image; }
    void SetImage(const CDuiString& image) { m_image = image; }

    // A <Window> attribute of the shadow; false for any other name.
    bool SetAttribute(std::string_view name, const CDuiString& value);

    // The screen rectangle the shadow covers for a window at `window` (window pixels).
    RECT GetShadowRect(const RECT& window, const CDPI& dpi) const;
    // Opacity 0..255 of the shadow at `distance` window pixels outside the moved shape
    // (0 or less: under the shape).
    int AlphaAt(double distance, const CDPI& dpi) const;

private:
    bool m_enabled = false;
    int m_size = 12;
    int m_sharpness = 12;
    int m_darkness = 60;
    POINT m_position{0, 2};
    std::uint32_t m_color = 0x000000;
    CDuiString m_image;
};

}  // namespace DuiLib
