#include "platform/duilib/backend/gtk_tooltip_window.h"

#include <algorithm>
#include <vector>

#include "platform/duilib/core/tooltip_placement.h"

namespace DuiLib {

namespace {

// The width of a character as a label counts its width in characters.
int CharWidth(GtkWidget* label)
{
    PangoContext* context = gtk_widget_get_pango_context(label);
    PangoFontMetrics* metrics =
        pango_context_get_metrics(context, pango_context_get_font_description(context), pango_context_get_language(context));
    const int width = std::max(pango_font_metrics_get_approximate_char_width(metrics),
                               pango_font_metrics_get_approximate_digit_width(metrics));
    pango_font_metrics_unref(metrics);
    return std::max(1, PANGO_PIXELS_CEIL(width));
}

// The window's size, its labels wrapped where they are wider than the window may be, or
// than the characters given (0: any number). A wrapped label asks for its whole width, so
// that the window's least size holds all of its lines.
GtkRequisition FitWidth(GtkWidget* window, const std::vector<GtkWidget*>& labels, int maxWidth, int maxChars)
{
    for (GtkWidget* label : labels) {
        gtk_label_set_line_wrap(GTK_LABEL(label), FALSE);
        gtk_label_set_width_chars(GTK_LABEL(label), -1);
        gtk_label_set_max_width_chars(GTK_LABEL(label), -1);
    }
    GtkRequisition natural{};
    gtk_widget_get_preferred_size(window, nullptr, &natural);
    // The room of the widest label; the labels wider than it wrap.
    int widest = 0;
    for (GtkWidget* label : labels) {
        int width = 0;
        if (gtk_widget_get_visible(label)) gtk_widget_get_preferred_width(label, nullptr, &width);
        widest = std::max(widest, width);
    }
    const int room = maxWidth - (natural.width - widest);
    bool wrapped = false;
    for (GtkWidget* label : labels) {
        int width = 0;
        gtk_widget_get_preferred_width(label, nullptr, &width);
        int chars = std::max(1, room / CharWidth(label));
        if (maxChars > 0) chars = std::min(chars, maxChars);
        if (width <= chars * CharWidth(label)) continue;
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_width_chars(GTK_LABEL(label), chars);
        gtk_label_set_max_width_chars(GTK_LABEL(label), chars);
        wrapped = true;
    }
    if (wrapped) gtk_widget_get_preferred_size(window, nullptr, &natural);
    return natural;
}

// What a tooltip window shows, to fit and place it again when it shows at another size than
// it was placed for: a new font (another scale) may reach its labels only after they were
// measured, or while it shows.
struct ToolTipFit {
    std::vector<GtkWidget*> labels;
    RECT area{};
    int maxChars = 0;
    std::function<RECT(SIZE)> place;
    GtkRequisition fitted{};  // the size it was placed for
};

constexpr const char* kFitKey = "tooltip-fit";

GtkRequisition FitWidth(GtkWidget* window, const ToolTipFit& fit)
{
    return FitWidth(window, fit.labels, ToolTipMaxWidth(fit.area), fit.maxChars);
}

// Puts the window where the placement puts a tip of the size.
void Place(GtkWidget* window, ToolTipFit& fit, GtkRequisition size)
{
    fit.fitted = size;
    const RECT placed = fit.place(SIZE{size.width, size.height});
    const int width = placed.right - placed.left, height = placed.bottom - placed.top;
    gtk_window_resize(GTK_WINDOW(window), width, height);
    gtk_window_move(GTK_WINDOW(window), placed.left, placed.top);
    // GTK keeps a hidden pop-up's old place when its size changes as well: it is put there
    // before it shows.
    gtk_widget_realize(window);
    gdk_window_move_resize(gtk_widget_get_window(window), placed.left, placed.top, width, height);
}

// GTK sizes the window after its labels have taken a new font: a size other than the one it
// was placed for is measured and placed again.
void OnSizeAllocate(GtkWidget* window, GdkRectangle* allocation, gpointer data)
{
    auto& fit = *static_cast<ToolTipFit*>(data);
    if (!gtk_widget_get_visible(window) || !fit.place) return;
    if (allocation->width == fit.fitted.width && allocation->height == fit.fitted.height) return;
    // Where its labels measure as before (a tip larger than its area), it stays where it is.
    const GtkRequisition size = FitWidth(window, fit);
    if (size.width == fit.fitted.width && size.height == fit.fitted.height) return;
    Place(window, fit, size);
}

}  // namespace

GtkWidget* NewToolTipWindow(GtkWidget* content)
{
    GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_TOOLTIP);
    gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
    gtk_style_context_add_class(gtk_widget_get_style_context(window), "tooltip");
    cairo_region_t* none = cairo_region_create();
    gtk_widget_input_shape_combine_region(window, none);
    cairo_region_destroy(none);
    // Framed: the theme's tooltip background may be the windows' own.
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_OUT);
    gtk_container_add(GTK_CONTAINER(frame), content);
    gtk_container_add(GTK_CONTAINER(window), frame);
    gtk_widget_show_all(frame);
    auto* fit = new ToolTipFit;
    g_object_set_data_full(G_OBJECT(window), kFitKey, fit, [](gpointer data) { delete static_cast<ToolTipFit*>(data); });
    g_signal_connect_after(window, "size-allocate", G_CALLBACK(OnSizeAllocate), fit);
    return window;
}

GtkWidget* NewToolTipLabel()
{
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    return label;
}

void ShowToolTipWindow(GtkWidget* window, std::initializer_list<GtkWidget*> labels, const RECT& area, int maxChars,
                       const std::function<RECT(SIZE)>& place)
{
    auto& fit = *static_cast<ToolTipFit*>(g_object_get_data(G_OBJECT(window), kFitKey));
    fit = ToolTipFit{labels, area, maxChars, place, {}};
    Place(window, fit, FitWidth(window, fit));
    gtk_widget_show(window);
}

}  // namespace DuiLib
