/*
 * Shows a modal GTK information dialog with no parent window, converting the text and caption to
 * UTF-8, and blocks in gtk_dialog_run until the dialog is closed.
 */
#include "platform/duilib/backend/gtk_plain_message_box.h"

#include <gtk/gtk.h>

#include "platform/duilib/backend/gtk_backend.h"
#include "platform/text/utf.h"

namespace DuiLib {

bool ShowPlainMessageBox(const std::wstring& text, const std::wstring& caption)
{
    if (!IsDisplayBackendActive()) return false;
    // The "%s" format keeps any '%' in the text from being read as a format directive.
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                            WideToUtf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(box), WideToUtf8(caption).c_str());
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    return true;
}

}  // namespace DuiLib
