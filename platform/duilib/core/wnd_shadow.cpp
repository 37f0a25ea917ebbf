/*
 * Keeps a window shadow's look within fixed limits and turns it into the rectangle the shadow
 * covers and its opacity at a given distance from the window's shape. Every setter clamps, and
 * SetAttribute goes through the setters, so skin values meet the same limits as the program's own
 * calls. GetShadowRect and AlphaAt both scale the stored 96-dpi values by the window's DPI before
 * using them.
 */
#include "platform/duilib/core/wnd_shadow.h"

#include <algorithm>

#include "platform/duilib/controls/attribute_values.h"

namespace DuiLib {

void CWndShadow::SetSize(int size) { m_size = std::clamp(size, 0, kMaxShadowSize); }

// Sharpness is capped at kMaxShadowSize, not at the current size, so it may exceed the size;
// AlphaAt takes the smaller of the two when drawing.
void CWndShadow::SetSharpness(int sharpness) { m_sharpness = std::clamp(sharpness, 0, kMaxShadowSize); }

void CWndShadow::SetDarkness(int darkness) { m_darkness = std::clamp(darkness, 0, 255); }

void CWndShadow::SetPosition(int x, int y)
{
    m_position = POINT{std::clamp(x, -kMaxShadowSize, kMaxShadowSize), std::clamp(y, -kMaxShadowSize, kMaxShadowSize)};
}

bool CWndShadow::SetAttribute(std::string_view name, const CDuiString& value)
{
    // Each parsed value passes through its setter, so shadowdarkness="300" becomes 255 and
    // shadowposition="-2,99" becomes (-2, 40).
    if (name == "shadowsize") SetSize(ParseInt(value, m_size));
    else if (name == "shadowsharpness") SetSharpness(ParseInt(value, m_sharpness));
    else if (name == "shadowdarkness") SetDarkness(ParseInt(value, m_darkness));
    else if (name == "shadowposition") {
        SIZE offset = ParseSize(value);
        SetPosition(offset.cx, offset.cy);
    } else if (name == "shadowcolor") SetColor(ParseColor(value));
    else if (name == "shadowimage") SetImage(value);
    else return false;
    return true;
}

RECT CWndShadow::GetShadowRect(const RECT& window, const CDPI& dpi) const
{
    // With size 10 and position (2,4), the window {100,50,300,150} gives {92,44,312,164} at 100 %.
    // At 150 % the scaled size is 15 and the offset is (3,6), giving {88,41,318,171}.
    int size = dpi.Scale(m_size), dx = dpi.Scale(m_position.x), dy = dpi.Scale(m_position.y);
    return RECT{window.left + dx - size, window.top + dy - size, window.right + dx + size, window.bottom + dy + size};
}

int CWndShadow::AlphaAt(double distance, const CDPI& dpi) const
{
    // The soft band lies inside the reach, whatever order the skin set the two in.
    double size = dpi.Scale(m_size), soft = dpi.Scale(std::min(m_sharpness, m_size));
    if (distance >= size) return 0;
    double solid = size - soft;
    // The soft <= 0 test keeps the division below from being by zero. With sharpness 0 the edge is
    // hard: at size 10, distance 9.9 gives full darkness and distance 10 gives 0.
    if (distance <= solid || soft <= 0) return m_darkness;
    // Smooth fall-off from full darkness to nothing over the soft band.
    double t = (distance - solid) / soft;
    // Smoothstep (3t²−2t³) subtracted from one. With size 10, sharpness 4 and darkness 80, solid
    // is 6, and distance 8 gives t 0.5, fall-off 0.5 and alpha 40.
    double falloff = 1.0 - t * t * (3.0 - 2.0 * t);
    // Adding 0.5 rounds to the nearest value, since the product is never negative.
    return static_cast<int>(m_darkness * falloff + 0.5);
}

}  // namespace DuiLib
