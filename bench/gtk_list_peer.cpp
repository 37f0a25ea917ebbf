/*
 * Builds an 800 x 600 GTK window holding a fixed-height tree view over a filter model on a list
 * store, then times the bench's steps in a fixed order: filling, scrolling to each offset, hiding
 * every other row, ticking the visible rows and emptying the store. Each step ends with Render, so
 * every time includes GTK's pending work, layout and a paint into the Canvas's Cairo image. The
 * figures land in a ListFigures that PrintFigures writes out as "list_figure: value" lines through
 * Print.
 */
#include "bench/gtk_list_peer.h"

#include <gtk/gtk.h>

#include <string>

#include "bench/list_bench.h"

namespace list_bench {

namespace {

// Column numbers: kChecked 0, the five texts 1 to 5, kDeleted 6, kVisible 7, so kColumns is 8,
// matching the eight types given to gtk_list_store_new.
enum Column { kChecked, kText0, kDeleted = kText0 + 5, kVisible, kColumns };

// Runs what GTK has pending, lays the window out and paints it into the canvas.
void Render(GtkWidget* window, cairo_surface_t* surface)
{
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    // Lays the window out without running a main loop, then draws the whole widget tree into a
    // fresh Cairo context on the canvas surface.
    gtk_container_check_resize(GTK_CONTAINER(window));
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(window, cr);
    cairo_destroy(cr);
}

// Fixed sizing is set on every column because GTK's fixed-height mode, turned on later, needs all
// columns fixed.
GtkTreeViewColumn* FixedColumn(GtkTreeViewColumn* column, int width)
{
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(column, width);
    return column;
}

void AddColumns(GtkTreeView* view)
{
    GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
    gtk_tree_view_append_column(
        view, FixedColumn(gtk_tree_view_column_new_with_attributes("", toggle, "active", kChecked, nullptr), 32));
    for (int i = 0; i < 5; ++i) {
        GtkCellRenderer* text = gtk_cell_renderer_text_new();
        // The renderer is always orange, but "foreground-set" is bound to kDeleted, so only rows
        // with kDeleted TRUE show that colour.
        g_object_set(text, "foreground", "#FF7F27", "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
        GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(
            "", text, "text", kText0 + i, "foreground-set", kDeleted, nullptr);
        gtk_tree_view_append_column(view, FixedColumn(column, 150));
    }
}

}  // namespace

void PrintFigures(const char* list, const ListFigures& figures)
{
    Print(list, "fill_ms", figures.fillMs);
    Print(list, "tick_median_ms", figures.tickMedianMs);
    Print(list, "tick_max_ms", figures.tickMaxMs);
    Print(list, "refresh_ms", figures.refreshMs);
    Print(list, "check_all_ms", figures.checkAllMs);
    Print(list, "clear_ms", figures.clearMs);
    Print(list, "kb_per_row", figures.kbPerRow);
}

bool MeasureGtkPeer(int rows, const std::vector<int>& offsets, ListFigures& figures)
{
    // Fails before anything is created when GTK cannot open a display.
    if (!gtk_init_check(nullptr, nullptr)) return false;
    Canvas canvas;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    GtkWidget* view = gtk_tree_view_new();
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    AddColumns(GTK_TREE_VIEW(view));
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view), TRUE);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    gtk_widget_show_all(window);
    // The window is shown and painted once before the clock starts, so fillMs leaves out creating
    // it.
    Render(window, canvas.Surface());

    // fillMs covers building the store, wrapping it in a filter, attaching it and the first paint;
    // kbPerRow divides the resident memory gained by rows.
    const long before = CurrentRssKb();
    Clock::time_point start = Clock::now();
    GtkListStore* store = gtk_list_store_new(kColumns, G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                             G_TYPE_STRING, G_TYPE_STRING, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN);
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        const std::string name = "Contact " + n, number = "+44 20 7946 " + n, date = "2024-05-01 12:34:56";
        gtk_list_store_insert_with_values(store, nullptr, -1, kChecked, FALSE, kText0, name.c_str(), kText0 + 1,
                                          number.c_str(), kText0 + 2, date.c_str(), kText0 + 3, "00:03:25",
                                          kText0 + 4, i % 3 == 0 ? "Outgoing" : "Incoming", kDeleted, i % 7 == 0,
                                          kVisible, TRUE, -1);
    }
    // The filter shows a row only while its kVisible column is TRUE, and every row is filled TRUE.
    GtkTreeModel* filter = gtk_tree_model_filter_new(GTK_TREE_MODEL(store), nullptr);
    gtk_tree_model_filter_set_visible_column(GTK_TREE_MODEL_FILTER(filter), kVisible);
    gtk_tree_view_set_model(GTK_TREE_VIEW(view), filter);
    Render(window, canvas.Surface());
    figures.fillMs = Ms(start);
    figures.kbPerRow = KbPerRow(before, CurrentRssKb(), rows);

    GtkAdjustment* scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
    std::vector<double> ticks;
    for (int offset : offsets) {
        Clock::time_point t = Clock::now();
        // Each offset is a value of the vertical adjustment, in pixels from the top.
        gtk_adjustment_set_value(scroll, offset);
        Render(window, canvas.Surface());
        ticks.push_back(Ms(t));
    }
    figures.tickMedianMs = Median(ticks);
    figures.tickMaxMs = Max(ticks);

    GtkTreeIter it;
    start = Clock::now();
    int i = 0;
    // Walks the store itself, not the filter, so i counts every row: with 5 rows, rows 0, 2 and 4
    // stay visible.
    for (gboolean ok = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store), &it); ok;
         ok = gtk_tree_model_iter_next(GTK_TREE_MODEL(store), &it), ++i)
        gtk_list_store_set(store, &it, kVisible, i % 2 == 0, -1);
    Render(window, canvas.Surface());
    figures.refreshMs = Ms(start);

    start = Clock::now();
    // Walks the filter, so only rows still visible are ticked; each filter iterator is converted
    // to the store's iterator, since the value is set on the store.
    for (gboolean ok = gtk_tree_model_get_iter_first(filter, &it); ok; ok = gtk_tree_model_iter_next(filter, &it)) {
        GtkTreeIter row;
        gtk_tree_model_filter_convert_iter_to_child_iter(GTK_TREE_MODEL_FILTER(filter), &row, &it);
        gtk_list_store_set(store, &row, kChecked, TRUE, -1);
    }
    Render(window, canvas.Surface());
    figures.checkAllMs = Ms(start);

    // Emptied apart from its view and filter, as a GTK program empties a large list: a
    // store cleared under them takes time in the square of its rows.
    start = Clock::now();
    gtk_tree_view_set_model(GTK_TREE_VIEW(view), nullptr);
    g_object_unref(filter);
    gtk_list_store_clear(store);
    // A new filter over the now empty store is attached, leaving the view as it was after filling
    // but with no rows, and the paint is part of clearMs.
    filter = gtk_tree_model_filter_new(GTK_TREE_MODEL(store), nullptr);
    gtk_tree_model_filter_set_visible_column(GTK_TREE_MODEL_FILTER(filter), kVisible);
    gtk_tree_view_set_model(GTK_TREE_VIEW(view), filter);
    Render(window, canvas.Surface());
    figures.clearMs = Ms(start);

    // The window goes first, then this code's own references to the filter and store, then GTK's
    // pending events are run out.
    gtk_widget_destroy(window);
    g_object_unref(filter);
    g_object_unref(store);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return true;
}

}  // namespace list_bench
