#include "platform/duilib/backend/gtk_tracking_tooltip.h"

#include <algorithm>
#include <string>

#include "platform/duilib/core/tooltip_placement.h"
#include "platform/duilib/core/window.h"
#include "platform/text/utf.h"

namespace DuiLib {

namespace {

// The width of a character as GTK counts a label's widest line in characters.
int CharPixels(GtkWidget* label)
{
    PangoContext* context = gtk_widget_get_pango_context(label);
    PangoFontMetrics* metrics =
        pango_context_get_metrics(context, pango_context_get_font_description(context), pango_context_get_language(context));
    const int width = std::max(pango_font_metrics_get_approximate_char_width(metrics),
                               pango_font_metrics_get_approximate_digit_width(metrics));
    pango_font_metrics_unref(metrics);
    return std::max(1, PANGO_PIXELS_CEIL(width));
}

// The popup's size, its labels wrapped to fit the width when the popup is wider. A wrapped
// label asks for the whole width, so that the window's least size holds all of its lines.
GtkRequisition FitWidth(GtkWidget* window, std::initializer_list<GtkWidget*> labels, int maxWidth)
{
    for (GtkWidget* label : labels) {
        gtk_label_set_line_wrap(GTK_LABEL(label), FALSE);
        gtk_label_set_width_chars(GTK_LABEL(label), -1);
        gtk_label_set_max_width_chars(GTK_LABEL(label), -1);
    }
    GtkRequisition natural{};
    gtk_widget_get_preferred_size(window, nullptr, &natural);
    if (natural.width <= maxWidth) return natural;
    // The room of the widest label; the labels wider than it wrap.
    int widest = 0;
    for (GtkWidget* label : labels) {
        int width = 0;
        if (gtk_widget_get_visible(label)) gtk_widget_get_preferred_width(label, nullptr, &width);
        widest = std::max(widest, width);
    }
    const int room = maxWidth - (natural.width - widest);
    for (GtkWidget* label : labels) {
        int width = 0;
        gtk_widget_get_preferred_width(label, nullptr, &width);
        if (width <= room) continue;
        const int chars = std::max(1, room / CharPixels(label));
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_width_chars(GTK_LABEL(label), chars);
        gtk_label_set_max_width_chars(GTK_LABEL(label), chars);
    }
    gtk_widget_get_preferred_size(window, nullptr, &natural);
    return natural;
}

}  // namespace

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
        for (GtkWidget* label : {popup.title, popup.text}) {
            gtk_label_set_xalign(GTK_LABEL(label), 0);
            // A text wider than the screen wraps (FitWidth), inside a word where it must.
            gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
        }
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
    // Inside the work area of the monitor it is wanted on.
    const RECT area = CWindowWnd::GetWorkAreaAt(tip->GetPosition());
    const GtkRequisition size = FitWidth(popup.window, {popup.title, popup.text}, ToolTipMaxWidth(area));
    const RECT placed = PlaceToolTip(tip->GetPosition(), SIZE{size.width, size.height}, area);
    gtk_window_move(GTK_WINDOW(popup.window), placed.left, placed.top);
    gtk_window_resize(GTK_WINDOW(popup.window), placed.right - placed.left, placed.bottom - placed.top);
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
