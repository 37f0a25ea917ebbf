// A window that the window manager does not manage, kept with the window it belongs to. The
// window manager puts a frame around each window it manages, stacks the frames, and takes a
// frame off the screen when it minimises its window or switches to another desktop. A
// window it does not manage (an override-redirect window, as a drop shadow is) lies
// wherever the program puts it, each time it is shown on top of every frame, over the
// windows of every program, and stays there. A CFrameFollower keeps such a follower right
// below the frame of its window, however the window manager restacks the frames, and tells
// when the window comes on or goes off the screen. On other displays than X11 it does
// neither, and the window counts as on the screen.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace DuiLib {

class CFrameFollower {
public:
    // Keeps follower right below window; onScreenChanged runs when the window comes on or
    // goes off the screen. Both windows outlive this object.
    CFrameFollower(GtkWidget* follower, GtkWidget* window, std::function<void()> onScreenChanged);
    ~CFrameFollower();
    CFrameFollower(const CFrameFollower&) = delete;
    CFrameFollower& operator=(const CFrameFollower&) = delete;

    // Whether the window is on the screen (it and its frame mapped).
    bool IsWindowOnScreen() const { return m_windowOnScreen; }

private:
    static GdkFilterReturn OnXEvent(GdkXEvent* xevent, GdkEvent*, gpointer self);
    // Learns whether the window is on the screen, and restacks.
    void Update();
    // Restacks the follower right below the window's frame when both are shown.
    void Restack();

    GtkWidget* m_follower;
    GtkWidget* m_window;
    std::function<void()> m_onScreenChanged;
    unsigned long m_frame = 0;  // the root's child that holds the window, 0 when not known yet
    bool m_x11;
    bool m_windowOnScreen = true;
};

// The child of the root window that holds the window: the window manager's frame around
// it, or the window itself when it is not framed; 0 when it is not on an X11 screen.
unsigned long TopLevelAncestor(GdkWindow* window);

}  // namespace DuiLib
