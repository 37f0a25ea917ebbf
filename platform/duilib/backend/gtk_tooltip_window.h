// The pop-up windows of tooltips (the hover tips of controls, the tracking balloons): never
// activated, drawn in the theme's tooltip style, and placed inside the work area of their
// monitor, their labels wrapped to its width where the text is wider (inside a word where
// it must: a long file name has no spaces).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <initializer_list>

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

// A new hidden tooltip window of the content, framed, which the pointer passes through (a tip
// under the pointer would take it from the control the tip is for); its labels wrap where
// ShowToolTipWindow needs it.
GtkWidget* NewToolTipWindow(GtkWidget* content);
GtkWidget* NewToolTipLabel();

// Sizes the window to its labels (wrapped to fit the work area where it is wider, and to the
// characters given: 0 for any number), places it where place puts a tip of that size, and
// shows it. Where it then shows at another size (its labels' font changed with the scale), it
// is fitted and placed again the same way: place is kept for that.
void ShowToolTipWindow(GtkWidget* window, std::initializer_list<GtkWidget*> labels, const RECT& area, int maxChars,
                       const std::function<RECT(SIZE)>& place);

}  // namespace DuiLib
