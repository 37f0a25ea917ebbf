// Native children of a window's overlay sit on their control's rectangle: the rectangle is
// kept on the widget and the overlay places the widget there, in window pixels whatever the
// text direction.
#pragma once

#include <gtk/gtk.h>

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

// Puts the child on rc (window pixels) and asks the overlay for a new layout.
void PlaceOverlayChild(GtkWidget* child, const RECT& rc);

// The overlay's "get-child-position" handler: the placed rectangle of a child, the overlay's
// own choice for any other.
gboolean PositionOverlayChild(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer);

}  // namespace DuiLib
