/*
 * Runs the desktop's folder chooser as a modal dialog over the owner's top-level GTK window, with
 * the owner's core window disabled meanwhile, and returns the chosen local path.
 */
#include "platform/duilib/backend/gtk_folder_chooser.h"

#include <gtk/gtk.h>

#include "platform/duilib/backend/cairo_handles.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/core/window.h"

namespace DuiLib {

std::optional<std::string> ChooseFolder(HWND owner, const std::string& title, const std::string& startFolder)
{
    if (!IsDisplayBackendActive()) return std::nullopt;
    GtkWidget* overlay = GetWindowOverlay(owner);
    // An owner that has no overlay gives a chooser with no parent.
    GtkWindow* parent = overlay != nullptr ? GTK_WINDOW(gtk_widget_get_toplevel(overlay)) : nullptr;
    std::unique_ptr<GtkFileChooserNative, GObjectFree> chooser(
        gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr));
    // Restricting the chooser to local files makes the filename read below a local path.
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser.get()), TRUE);
    // A start folder that does not exist, or is not a folder, is ignored.
    if (!startFolder.empty() && g_file_test(startFolder.c_str(), G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser.get()), startFolder.c_str());
    // The owner takes no input meanwhile, as under any modal dialog of the library.
    CWindowWnd* ownerWindow = WindowFromHandle(owner);
    if (ownerWindow != nullptr) ownerWindow->EnableWindow(false);
    gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get()));
    // The handle is looked up again because the owner may have been destroyed while the dialog's
    // loop ran.
    if ((ownerWindow = WindowFromHandle(owner)) != nullptr) ownerWindow->EnableWindow(true);
    if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser.get()));
    // Null when the chosen item has no local path.
    if (name == nullptr) return std::nullopt;
    std::string path(name);
    // The string from gtk_file_chooser_get_filename belongs to the caller, so it is copied and
    // then freed.
    g_free(name);
    return path;
}

}  // namespace DuiLib
