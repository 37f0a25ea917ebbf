/*
 * Set records the pointer, and on a new text hides the pop-up and arms a one-shot GLib timer. When
 * the timer fires after kRestMs, OnRested fills the label and places the window inside the work
 * area at the last recorded pointer. The pending timer id is the only shared state. StopTimer
 * cancels it before each rearm, on Dismiss and on destruction, so the callback never runs on a
 * destroyed object.
 */
#include "platform/duilib/backend/gtk_hover_tooltip.h"

#include "platform/duilib/backend/gtk_tooltip_window.h"
#include "platform/duilib/core/tooltip_placement.h"
#include "platform/duilib/core/window.h"

namespace DuiLib {

namespace {

// How long the pointer rests before the tip shows, and how many characters its lines hold at
// most (as GTK's own tooltips).
constexpr guint kRestMs = 500;
constexpr int kLineChars = 70;

GtkWidget* Padded(GtkWidget* label)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // 6 pixels of padding on every side of the label.
    gtk_container_set_border_width(GTK_CONTAINER(box), 6);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    return box;
}

}  // namespace

CGtkHoverToolTip::CGtkHoverToolTip() : m_label(NewToolTipLabel()), m_window(NewToolTipWindow(Padded(m_label))) {}

CGtkHoverToolTip::~CGtkHoverToolTip()
{
    StopTimer();
    gtk_widget_destroy(m_window);
}

void CGtkHoverToolTip::Set(const std::string& text, POINT pointer)
{
    // The pointer is updated even when the text is unchanged, so the tip appears where the pointer
    // came to rest.
    m_pointer = pointer;
    if (text == m_text) return;
    m_text = text;
    StopTimer();
    gtk_widget_hide(m_window);
    // An empty text leaves the tip hidden with no timer.
    if (!m_text.empty()) m_timer = g_timeout_add(kRestMs, OnRested, this);
}

void CGtkHoverToolTip::Dismiss()
{
    StopTimer();
    gtk_widget_hide(m_window);
}

void CGtkHoverToolTip::StopTimer()
{
    if (m_timer != 0) g_source_remove(m_timer);
    // Zeroing the id lets a second call do nothing.
    m_timer = 0;
}

gboolean CGtkHoverToolTip::OnRested(gpointer self)
{
    auto* tip = static_cast<CGtkHoverToolTip*>(self);
    // Returning G_SOURCE_REMOVE ends this source, so the id is cleared and StopTimer will not
    // remove it again.
    tip->m_timer = 0;
    gtk_label_set_text(GTK_LABEL(tip->m_label), tip->m_text.c_str());
    const POINT pointer = tip->m_pointer;
    const RECT area = CWindowWnd::GetWorkAreaAt(pointer);
    // The callback receives the laid-out size and places the tip below the pointer, inside the
    // area.
    ShowToolTipWindow(tip->m_window, {tip->m_label}, area, kLineChars,
                      [pointer, area](SIZE size) { return PlaceHoverToolTip(pointer, size, area); });
    return G_SOURCE_REMOVE;
}

}  // namespace DuiLib
