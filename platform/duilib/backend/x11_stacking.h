// Where the X server stacks the program's top-levels. The window manager puts a frame
// around each window it manages and stacks the frames; a window it does not manage (an
// override-redirect window, as a drop shadow is) lies wherever the program puts it, and
// each time it is shown on top of every frame, over the windows of every program. A
// CStackedBelow keeps such a window right below the frame of the window it belongs to,
// however the window manager restacks the frames. On other displays than X11 it does
// nothing.
#pragma once

#include <gtk/gtk.h>

namespace DuiLib {

class CStackedBelow {
public:
    // Keeps follower right below window while both are on screen; both outlive this object.
    CStackedBelow(GtkWidget* follower, GtkWidget* window);
    ~CStackedBelow();
    CStackedBelow(const CStackedBelow&) = delete;
    CStackedBelow& operator=(const CStackedBelow&) = delete;

private:
    static GdkFilterReturn OnXEvent(GdkXEvent* xevent, GdkEvent*, gpointer self);
    // Restacks the follower right below the window's frame when both are shown.
    void Restack();

    GtkWidget* m_follower;
    GtkWidget* m_window;
    unsigned long m_frame = 0;  // the root's child that holds the window, 0 when not known yet
    bool m_x11;
};

// The child of the root window that holds the window: the window manager's frame around
// it, or the window itself when it is not framed; 0 when it is not on an X11 screen.
unsigned long TopLevelAncestor(GdkWindow* window);

}  // namespace DuiLib
