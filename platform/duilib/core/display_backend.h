// Seams between the display-free core and a display backend. Without a backend installed
// the core runs headless (tests); the GTK backend installs itself here. UI thread only.
#pragma once

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;
class CTrackingToolTip;
class CWindowWnd;

// Mirrors the core's windows on screen.
class IDisplayBackend {
public:
    virtual ~IDisplayBackend() = default;
    virtual void OnWindowCreated(CWindowWnd* window) = 0;
    virtual void OnWindowShown(CWindowWnd* window, bool show) = 0;
    virtual void OnWindowGeometry(CWindowWnd* window) = 0;
    // The handle is already invalid when this is called.
    virtual void OnWindowDestroyed(HWND hwnd) = 0;
    // The paint manager of a window (null: it is going away).
    virtual void OnPaintManager(HWND hwnd, CPaintManagerUI* manager) = 0;
    // The core handled a paint request: the picture on screen is out of date.
    virtual void OnRepaint(HWND hwnd) = 0;
    // A tracking tooltip changed, or is going away (destroyed).
    virtual void OnTrackingToolTip(const CTrackingToolTip* tip, bool destroyed) = 0;
    // The window was minimised or brought back (IsIconic tells which).
    virtual void OnWindowIconic(CWindowWnd* window) = 0;
    // The window's icon changed (CWindowWnd::GetIconImage).
    virtual void OnWindowIcon(CWindowWnd* window) = 0;
    // The window's name changed (CWindowWnd::GetTitle).
    virtual void OnWindowTitle(CWindowWnd* window) = 0;
    // The window is to come to the front and take the input focus.
    virtual void OnWindowRaise(CWindowWnd* window) = 0;
    // The window takes every press and key of the display, or gives them back
    // (CWindowWnd::GrabInput).
    virtual void OnWindowGrab(CWindowWnd* window, bool grab) = 0;
    // The display's alert sound.
    virtual void Beep() = 0;
};

// Paints one control (not its children) onto the backend's drawing context.
class IControlPainter {
public:
    virtual ~IControlPainter() = default;
    virtual void PaintControl(HDC hDC, CControlUI* control) = 0;
};

void SetDisplayBackend(IDisplayBackend* backend);
IDisplayBackend* GetDisplayBackend();
void SetControlPainter(IControlPainter* painter);
IControlPainter* GetControlPainter();

}  // namespace DuiLib
