/*
 * Hosts a GTK widget inside a duilib control. The control holds one strong reference to the
 * widget, and every change of manager, position or visibility is followed by Sync, which moves the
 * widget into the overlay of the manager's paint window, places it on the control's rectangle and
 * shows or hides it. Attach takes the reference and syncs at once. Detach takes the widget out of
 * its parent and passes the reference to the caller, so destroying the control afterwards leaves
 * the widget alone.
 */
#include "platform/duilib/backend/wnd_ui.h"

#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/backend/overlay_child.h"
#include "platform/duilib/core/paint_manager.h"

namespace DuiLib {

CWndUI::~CWndUI() { DestroyWidget(); }

void CWndUI::DestroyWidget()
{
    // Nothing is hosted, or the widget was already detached, so there is nothing to destroy.
    if (m_widget == nullptr) return;
    gtk_widget_destroy(m_widget);
    // gtk_widget_destroy takes the widget out of its parent; this unref then drops the reference
    // taken in Attach.
    g_object_unref(m_widget);
    m_widget = nullptr;
}

const wchar_t* CWndUI::GetClass() const { return L"WndUI"; }

void* CWndUI::GetInterface(const CDuiString& name)
{
    // "Wnd" yields this control itself; every other name goes to the base class.
    if (name == L"Wnd") return this;
    return CControlUI::GetInterface(name);
}

bool CWndUI::Attach(GtkWidget* widget)
{
    if (widget == nullptr) return false;
    // Attaching the same widget again keeps it as it is: destroying it first would free the widget
    // about to be hosted.
    if (widget == m_widget) return true;
    DestroyWidget();
    // ref_sink turns a floating reference into the control's own, or adds one when the widget is
    // not floating, so DestroyWidget's single unref always matches.
    m_widget = GTK_WIDGET(g_object_ref_sink(widget));
    Sync();
    return true;
}

GtkWidget* CWndUI::Detach()
{
    GtkWidget* widget = m_widget;
    m_widget = nullptr;
    // The control's reference stays with the returned widget; only the parent's hold on it is
    // dropped.
    if (widget != nullptr) {
        if (GtkWidget* parent = gtk_widget_get_parent(widget)) gtk_container_remove(GTK_CONTAINER(parent), widget);
    }
    return widget;
}

void CWndUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    // The base runs first so that m_pManager is already set when Sync looks up the overlay.
    CControlUI::SetManager(manager, parent, init);
    Sync();
}

void CWndUI::SetPos(RECT rc, bool needInvalidate)
{
    CControlUI::SetPos(rc, needInvalidate);
    Sync();
}

void CWndUI::SetVisible(bool visible)
{
    CControlUI::SetVisible(visible);
    Sync();
}

void CWndUI::SetInternVisible(bool visible)
{
    CControlUI::SetInternVisible(visible);
    Sync();
}

void CWndUI::Sync()
{
    if (m_widget == nullptr) return;
    // Without a manager there is no overlay, and the widget is only taken out of its current
    // parent.
    GtkWidget* overlay = m_pManager != nullptr ? GetWindowOverlay(m_pManager->GetPaintWindow()) : nullptr;
    GtkWidget* parent = gtk_widget_get_parent(m_widget);
    // Reparenting happens only when the overlay changed, so a plain move or show does not remove
    // and re-add the widget.
    if (parent != overlay) {
        if (parent != nullptr) gtk_container_remove(GTK_CONTAINER(parent), m_widget);
        if (overlay != nullptr) gtk_overlay_add_overlay(GTK_OVERLAY(overlay), m_widget);
    }
    if (overlay == nullptr) return;
    // The rectangle is in window pixels already (laid out at the window's DPI).
    const RECT& rc = GetPos();
    PlaceOverlayChild(m_widget, rc);
    // An empty rectangle hides the widget even when the control counts as visible.
    gtk_widget_set_visible(m_widget, IsVisible() && rc.right > rc.left && rc.bottom > rc.top);
}

}  // namespace DuiLib
