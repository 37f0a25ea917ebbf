// The GTK display backend: puts every core window on screen, runs the UI queue on the GLib
// main loop, measures and paints with Pango and Cairo.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

class CControlUI;
class CTrackingToolTip;

// Opens the display and installs the backend (once; later calls answer the first result).
// False when there is no display: the library then stays headless. UI thread.
bool InitDisplayBackend();
bool IsDisplayBackendActive();

// The window's drawing area and overlay (for native children and synthesized input), or
// null for windows that are not on screen.
GtkWidget* GetWindowDrawingArea(HWND hwnd);
GtkWidget* GetWindowOverlay(HWND hwnd);
// The native entry laid over the window's focused edit, or null.
GtkWidget* GetWindowNativeEntry(HWND hwnd);
// True while the native entry lies over this edit.
bool IsEditedNatively(const CControlUI* edit);
// The pop-up that shows a tracking tooltip, or null while it has none.
GtkWidget* GetToolTipWindow(const CTrackingToolTip* tip);
// The tooltip of the control under the pointer in the window: its text (shown, or waiting
// for the pointer to rest; empty: none) and its pop-up (null for windows not on screen).
std::string GetHoverToolTipText(HWND hwnd);
GtkWidget* GetHoverToolTipWindow(HWND hwnd);
// Whether the window holds the display's grab of every press and key (CWindowWnd::GrabInput).
bool HasDisplayGrab(HWND hwnd);
// The top-level that draws the window's drop shadow, or null.
GtkWidget* GetWindowShadow(HWND hwnd);

// Renders the window's control tree at its current size into a PNG file, with the entry over
// its focused edit.
bool RenderWindowToPng(HWND hwnd, const std::string& path);

}  // namespace DuiLib
