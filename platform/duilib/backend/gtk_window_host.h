// One core window on screen: a frameless GTK top-level holding an overlay (for native
// children) over a drawing area that the painter draws the control tree on, and the drop
// shadow window around it when the window asks for one. Input on the drawing area becomes
// the window messages the core handles. A window that never takes the focus
// (WS_EX_NOACTIVATE: a menu, a drop-down list) is a pop-up that the window manager leaves
// alone, as the desktop's own menus are; its keys come through its grab.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/duilib/backend/gtk_hover_tooltip.h"
#include "platform/duilib/backend/gtk_native_edit.h"
#include "platform/duilib/backend/gtk_shadow_window.h"
#include "platform/duilib/backend/x11_focus_watch.h"
#include "platform/duilib/core/paint_manager.h"
#include "platform/duilib/core/window.h"

namespace DuiLib {

class CGtkWindowHost {
public:
    explicit CGtkWindowHost(CWindowWnd* window);
    ~CGtkWindowHost();
    CGtkWindowHost(const CGtkWindowHost&) = delete;
    CGtkWindowHost& operator=(const CGtkWindowHost&) = delete;

    void SetManager(CPaintManagerUI* manager);
    CPaintManagerUI* GetManager() const { return m_manager; }
    void Show(bool show, GtkWindow* owner);
    // Moves and sizes the GTK window to the core window's rectangle.
    void SyncGeometry();
    void Repaint();
    // Follows the core window's minimised state.
    void SyncIconic();
    // Follows the core window's title.
    void SyncTitle();
    // The window's icon (null: none).
    void SetIcon(GdkPixbuf* icon);
    // To the front with the input focus.
    void Raise();
    GtkWidget* GetDrawingArea() const { return m_area; }
    GtkWidget* GetOverlay() const { return m_overlay; }
    GtkWindow* GetGtkWindow() const { return GTK_WINDOW(m_window); }
    // The native entry over the focused edit, or null.
    GtkWidget* GetNativeEntry() const { return m_nativeEdit ? m_nativeEdit->Entry() : nullptr; }
    const CEditUI* GetNativeEditControl() const { return m_nativeEdit ? m_nativeEdit->Control() : nullptr; }
    // The drop shadow's top-level, or null.
    GtkWidget* GetShadowWindow() const { return m_shadow ? m_shadow->Widget() : nullptr; }
    // The tooltip of the control under the pointer (shown or waiting for the pointer to rest).
    const CGtkHoverToolTip& GetHoverToolTip() const { return m_hoverTip; }
    // Takes every press and key of the display while the window shows, or gives them back.
    void SetGrab(bool grab);
    bool HasGrab() const { return m_grabbed; }
    // A pop-up of this window (a menu, a drop-down list) showed or went: while one shows,
    // the window shows no tooltip, which would cover the pop-up's first items.
    void PopupShown(HWND popup, bool shown);

private:
    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
    static gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
    static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self);
    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean OnFocus(GtkWidget*, GdkEventFocus* event, gpointer self);
    static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean OnMap(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean OnGrabBroken(GtkWidget*, GdkEventGrabBroken*, gpointer self);
    // The seat's grab for the drawing area, once the window is on the screen; and its end.
    void TakeGrab();
    void ReleaseGrab();

    // Sends a message to the core window; false when it is disabled (a modal owner) or when
    // the message destroyed it, and with it this host: then nothing of it may be touched.
    bool Send(UINT msg, WPARAM wParam, LPARAM lParam);
    bool AcceptsInput() const;
    // A disabled window keeps neither the keyboard nor the front of the screen: the modal
    // window open over it comes forward with the keyboard (at the time of the event that
    // asked). That window, or null when this one is enabled or no box is open over it.
    GtkWindow* BringModalWindowForward(guint32 time) const;
    // Starts a move or resize by the window manager when the press is on the caption or
    // the sizebox; true when it did.
    bool BeginFrameDrag(const GdkEventButton* event);
    static gboolean OnCrossing(GtkWidget*, GdkEventCrossing* event, gpointer self);
    // The tooltip of the control under the pointer, with that control's current text: after
    // each move and each repaint (a language switch re-texts the controls under a pointer
    // that stays put), none while the pointer is elsewhere.
    void UpdateToolTip();
    // Shows the cursor the controls asked for (the wait cursor while one is up).
    void UpdateCursor();
    // Cuts the window's corners by the skin's roundcorner.
    void ApplyRoundCorners(int width, int height);
    // Lays the native entry over the focused edit, or takes it away.
    void SyncNativeEdit();
    // Takes the hosted native widgets out before the window goes: their controls own them.
    void ReleaseNativeChildren();
    // Makes or drops the shadow by the window's choice and lays it around the window.
    void SyncShadow();

    HWND m_hwnd;
    CPaintManagerUI* m_manager = nullptr;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_overlay = nullptr;
    GtkWidget* m_area = nullptr;
    bool m_syncing = false;
    const char* m_cursorName = nullptr;
    std::optional<POINT> m_pointer;  // over the window, in window pixels
    CGtkHoverToolTip m_hoverTip;     // the tooltip of the control under the pointer
    std::set<HWND> m_popups;         // its pop-ups on screen
    std::unique_ptr<CNativeEdit> m_nativeEdit;
    std::unique_ptr<CGtkShadowWindow> m_shadow;
    bool m_grabWanted = false;
    bool m_grabbed = false;
    CFocusLossWatch m_focusWatch;
};

}  // namespace DuiLib
