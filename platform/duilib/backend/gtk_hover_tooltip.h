// The tooltip of the control under the pointer: shown once the pointer has rested on the
// control for a moment, below the pointer and inside the work area of its monitor (see
// gtk_tooltip_window.h), and gone when the pointer leaves the control or clicks.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

class CGtkHoverToolTip {
public:
    CGtkHoverToolTip();
    ~CGtkHoverToolTip();
    CGtkHoverToolTip(const CGtkHoverToolTip&) = delete;
    CGtkHoverToolTip& operator=(const CGtkHoverToolTip&) = delete;

    // The text for the pointer at the screen point: a new text hides the tip and shows itself
    // after the rest; an empty one hides the tip. The same text again changes nothing.
    void Set(const std::string& text, POINT pointer);
    // Off the screen until the text changes (a click, a key, the wheel).
    void Dismiss();
    const std::string& Text() const { return m_text; }
    GtkWidget* Window() const { return m_window; }

private:
    static gboolean OnRested(gpointer self);
    void StopTimer();

    GtkWidget* m_label;
    GtkWidget* m_window;
    std::string m_text;
    POINT m_pointer;
    guint m_timer = 0;
};

}  // namespace DuiLib
