/*
 * Keeps one tooltip pop-up per tracking tip, keyed by the tip's pointer. Update builds the window
 * the first time it sees an active tip, then refreshes the title, icon and text, and shows or
 * hides the window. Remove destroys one window, and the destructor destroys every window still in
 * the map.
 */
#include "platform/duilib/backend/gtk_tracking_tooltip.h"

#include <string>

#include "platform/duilib/backend/gtk_tooltip_window.h"
#include "platform/duilib/core/tooltip_placement.h"
#include "platform/duilib/core/window.h"
#include "platform/text/utf.h"

namespace DuiLib {

CGtkTrackingToolTips::~CGtkTrackingToolTips()
{
    // The map holds only raw widget pointers, so each window left is destroyed here.
    for (auto& [tip, popup] : m_popups) gtk_widget_destroy(popup.window);
}

void CGtkTrackingToolTips::Update(const CTrackingToolTip* tip)
{
    auto it = m_popups.find(tip);
    if (it == m_popups.end()) {
        // A tip that was never shown needs no window yet.
        if (!tip->IsActive()) return;
        Popup popup{};
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
        gtk_container_set_border_width(GTK_CONTAINER(box), 8);
        GtkWidget* head = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        popup.icon = gtk_image_new_from_icon_name("dialog-information", GTK_ICON_SIZE_MENU);
        popup.title = NewToolTipLabel();
        popup.text = NewToolTipLabel();
        gtk_box_pack_start(GTK_BOX(head), popup.icon, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(head), popup.title, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(box), head, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), popup.text, FALSE, FALSE, 0);
        popup.window = NewToolTipWindow(box);
        it = m_popups.emplace(tip, popup).first;
    }
    Popup& popup = it->second;
    std::string title = WideToUtf8(tip->GetTitle());
    // The title is escaped before it goes into the bold markup, so its characters show as text and
    // are never read as markup.
    gchar* bold = g_markup_printf_escaped("<b>%s</b>", title.c_str());
    gtk_label_set_markup(GTK_LABEL(popup.title), bold);
    g_free(bold);
    // A hidden title is skipped when FitWidth measures the widest visible label.
    gtk_widget_set_visible(popup.title, !title.empty());
    gtk_widget_set_visible(popup.icon, tip->GetIcon() == CTrackingToolTip::kIconInfo);
    gtk_label_set_text(GTK_LABEL(popup.text), WideToUtf8(tip->GetText()).c_str());
    // Inside the work area of the monitor it is wanted on.
    const POINT wanted = tip->GetPosition();
    const RECT area = CWindowWnd::GetWorkAreaAt(wanted);
    // The closure copies wanted and area, because the tooltip window keeps it to place the tip
    // again if it later shows at another size.
    if (tip->IsActive())
        ShowToolTipWindow(popup.window, {popup.title, popup.text}, area, 0,
                          [wanted, area](SIZE size) { return PlaceToolTip(wanted, size, area); });
    else gtk_widget_hide(popup.window);
}

void CGtkTrackingToolTips::Remove(const CTrackingToolTip* tip)
{
    auto it = m_popups.find(tip);
    if (it == m_popups.end()) return;
    // The window is destroyed before its entry is erased, since the entry holds its only pointer.
    gtk_widget_destroy(it->second.window);
    m_popups.erase(it);
}

GtkWidget* CGtkTrackingToolTips::WindowOf(const CTrackingToolTip* tip) const
{
    auto it = m_popups.find(tip);
    return it == m_popups.end() ? nullptr : it->second.window;
}

}  // namespace DuiLib
