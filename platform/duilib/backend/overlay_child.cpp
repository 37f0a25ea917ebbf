/*
 * Keeps each native child's rectangle on the widget as object data and hands it back to the
 * overlay when it asks where to put the child; until PlaceOverlayChild runs for a widget, the
 * overlay places it itself.
 */
#include "platform/duilib/backend/overlay_child.h"

#include <algorithm>

namespace DuiLib {

namespace {
constexpr const char* kPlacement = "duilib-placement";
}

void PlaceOverlayChild(GtkWidget* child, const RECT& rc)
{
    // Width and height are kept at least 1, so an empty rectangle (left 10, right 10) still gives
    // a 1-pixel size.
    auto* placed = g_new(GdkRectangle, 1);
    *placed = GdkRectangle{rc.left, rc.top, std::max(1, rc.right - rc.left), std::max(1, rc.bottom - rc.top)};
    // Setting the key again frees the rectangle stored before it.
    g_object_set_data_full(G_OBJECT(child), kPlacement, placed, g_free);
    gtk_widget_queue_resize(child);
}

gboolean PositionOverlayChild(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer)
{
    const auto* placed = static_cast<const GdkRectangle*>(g_object_get_data(G_OBJECT(child), kPlacement));
    // Returning FALSE lets the overlay use its own placement.
    if (placed == nullptr) return FALSE;
    *allocation = *placed;
    return TRUE;
}

}  // namespace DuiLib
