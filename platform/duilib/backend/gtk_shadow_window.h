// The drop shadow of one window on screen: a separate borderless top-level that lies around
// the window and follows it, stacked right below it and on the screen only while the window
// is (so that it never lies over a window above its own, nor stays behind a window that was
// minimised). It takes no input (its input shape is empty) and never covers the window (the
// window's shape is a hole in it). Where the screen blends windows the
// shadow is drawn with its alpha; elsewhere it is cut to its visible pixels and drawn opaque
// over a light backdrop, so that it still looks like a shadow and not like a black frame.
#pragma once

#include <gtk/gtk.h>

#include "platform/duilib/backend/cairo_handles.h"
#include "platform/duilib/backend/skin_images.h"
#include "platform/duilib/backend/x11_frame_follower.h"
#include "platform/duilib/core/paint_manager.h"

namespace DuiLib {

class CGtkShadowWindow {
public:
    // The shadow of window, which outlives it.
    CGtkShadowWindow(CPaintManagerUI& manager, GtkWidget* window);
    ~CGtkShadowWindow();
    CGtkShadowWindow(const CGtkShadowWindow&) = delete;
    CGtkShadowWindow& operator=(const CGtkShadowWindow&) = delete;

    // Lays the shadow around the window's screen rectangle.
    void Follow(const RECT& window);
    // Shown while the window is on the screen, or hidden.
    void Show(bool show);
    GtkWidget* Widget() const { return m_window; }

private:
    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
    // On the screen while it is wanted there and its window is there.
    void SyncVisibility();
    // Draws the shadow picture (and its shape) for a window of this size.
    void Render(SIZE windowSize);

    CPaintManagerUI& m_manager;
    GtkWidget* m_window;
    bool m_blended;
    SIZE m_windowSize{};
    CairoSurfacePtr m_picture;
    CSkinImageCache m_images;
    bool m_wanted = false;
    CFrameFollower m_follower;
};

}  // namespace DuiLib
