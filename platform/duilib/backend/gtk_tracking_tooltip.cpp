#include "platform/duilib/backend/gtk_tracking_tooltip.h"

#include <string>

#include "platform/text/utf.h"

namespace DuiLib {

CGtkTrackingToolTips::~CGtkTrackingToolTips()
{
    for (auto& [tip, popup] : m_popups) gtk_widget_destroy(popup.window);
}

void CGtkTrackingToolTips::Update(const CTrackingToolTip* tip)
{
    auto it = m_popups.find(tip);
    if (it == m_popups.end()) {
        // A tip that was never shown needs no window yet.
        if (!tip->IsActive()) return;
        Popup popup{};
        popup.window = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_window_set_type_hint(GTK_WINDOW(popup.window), GDK_WINDOW_TYPE_HINT_TOOLTIP);
        gtk_window_set_accept_focus(GTK_WINDOW(popup.window), FALSE);
        gtk_style_context_add_class(gtk_widget_get_style_context(popup.window), "tooltip");
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
        gtk_container_set_border_width(GTK_CONTAINER(box), 8);
        GtkWidget* head = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        popup.icon = gtk_image_new_from_icon_name("dialog-information", GTK_ICON_SIZE_MENU);
        popup.title = gtk_label_new(nullptr);
        popup.text = gtk_label_new(nullptr);
        gtk_label_set_xalign(GTK_LABEL(popup.title), 0);
        gtk_label_set_xalign(GTK_LABEL(popup.text), 0);
        gtk_box_pack_start(GTK_BOX(head), popup.icon, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(head), popup.title, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(box), head, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), popup.text, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(popup.window), box);
        gtk_widget_show_all(box);
        it = m_popups.emplace(tip, popup).first;
    }
    Popup& popup = it->second;
    std::string title = WideToUtf8(tip->GetTitle());
    gchar* bold = g_markup_printf_escaped("<b>%s</b>", title.c_str());
    gtk_label_set_markup(GTK_LABEL(popup.title), bold);
    g_free(bold);
    gtk_widget_set_visible(popup.title, !title.empty());
    gtk_widget_set_visible(popup.icon, tip->GetIcon() == CTrackingToolTip::kIconInfo);
    gtk_label_set_text(GTK_LABEL(popup.text), WideToUtf8(tip->GetText()).c_str());
    gtk_window_move(GTK_WINDOW(popup.window), tip->GetPosition().x, tip->GetPosition().y);
    gtk_widget_set_visible(popup.window, tip->IsActive());
}

void CGtkTrackingToolTips::Remove(const CTrackingToolTip* tip)
{
    auto it = m_popups.find(tip);
    if (it == m_popups.end()) return;
    gtk_widget_destroy(it->second.window);
    m_popups.erase(it);
}

GtkWidget* CGtkTrackingToolTips::WindowOf(const CTrackingToolTip* tip) const
{
    auto it = m_popups.find(tip);
    return it == m_popups.end() ? nullptr : it->second.window;
}

}  // namespace DuiLib
