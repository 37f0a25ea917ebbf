#include "platform/duilib/core/tooltip_placement.h"

#include <algorithm>

namespace DuiLib {

namespace {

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

}  // namespace DuiLib
