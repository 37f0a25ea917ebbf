#include "platform/duilib/core/tooltip_placement.h"

#include <algorithm>

namespace DuiLib {

namespace {

// How far below the pointer's hot spot a tooltip starts (clear of the arrow), and above it
// where there is no room below.
constexpr int kBelowPointer = 20;
constexpr int kAbovePointer = 4;

// The start of a span of the length wanted at start inside [low, high).
int FitSpan(int start, int length, int low, int high) { return std::max(low, std::min(start, high - length)); }

}  // namespace

int ToolTipMaxWidth(const RECT& area) { return std::max(1, area.right - area.left); }

RECT PlaceToolTip(POINT wanted, SIZE size, const RECT& area)
{
    const int width = std::clamp(size.cx, 0, ToolTipMaxWidth(area));
    const int height = std::clamp(size.cy, 0, std::max(1, area.bottom - area.top));
    const int left = FitSpan(wanted.x, width, area.left, area.right);
    const int top = FitSpan(wanted.y, height, area.top, area.bottom);
    return RECT{left, top, left + width, top + height};
}

RECT PlaceHoverToolTip(POINT pointer, SIZE size, const RECT& area)
{
    const bool fitsBelow = pointer.y + kBelowPointer + size.cy <= area.bottom;
    const int top = fitsBelow ? pointer.y + kBelowPointer : pointer.y - kAbovePointer - size.cy;
    return PlaceToolTip(POINT{pointer.x, top}, size, area);
}

}  // namespace DuiLib
