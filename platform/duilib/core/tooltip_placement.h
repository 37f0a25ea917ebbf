// Where a tooltip goes on screen: it stays inside the work area of its monitor, wrapped to
// the area's width when it is wider, and moved left or up by as much as it would run over.
#pragma once

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

// The widest a tooltip may be in the area (its whole width: text, padding and frame).
int ToolTipMaxWidth(const RECT& area);

// The tooltip's rectangle of the size, wanted with its top-left corner at wanted: moved left
// and up as far as it must to end inside the area, and never past the area's left or top
// edge. A size larger than the area is cut to it.
RECT PlaceToolTip(POINT wanted, SIZE size, const RECT& area);

// The rectangle of a control's tooltip for the pointer's hot spot: below the pointer, clear of
// its arrow, or above it when there is no room below, so that it never lies under the
// pointer; inside the area as PlaceToolTip keeps it.
RECT PlaceHoverToolTip(POINT pointer, SIZE size, const RECT& area);

}  // namespace DuiLib
