#include "platform/duilib/backend/gtk_native_edit.h"

#include "platform/text/utf.h"
#include "platform/duilib/message_loop.h"

namespace DuiLib {

CNativeEdit::CNativeEdit(GtkWidget* overlay, CEditUI* edit, CPaintManagerUI* manager)
    : m_edit(edit), m_manager(manager), m_entry(gtk_entry_new())
{
    gtk_entry_set_has_frame(GTK_ENTRY(m_entry), FALSE);
    gtk_entry_set_visibility(GTK_ENTRY(m_entry), edit->IsPasswordMode() ? FALSE : TRUE);
    gtk_widget_set_halign(m_entry, GTK_ALIGN_START);
    gtk_widget_set_valign(m_entry, GTK_ALIGN_START);
    Sync();
    g_signal_connect(m_entry, "changed", G_CALLBACK(OnChanged), this);
    g_signal_connect(m_entry, "key-press-event", G_CALLBACK(OnKey), this);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), m_entry);
    gtk_widget_show(m_entry);
    gtk_widget_grab_focus(m_entry);
}

CNativeEdit::~CNativeEdit()
{
    *m_alive = false;
    g_signal_handlers_disconnect_by_data(m_entry, this);
    gtk_widget_destroy(m_entry);
}

void CNativeEdit::Sync()
{
    const RECT& rc = m_edit->GetPos();
    gtk_widget_set_margin_start(m_entry, rc.left);
    gtk_widget_set_margin_top(m_entry, rc.top);
    gtk_widget_set_size_request(m_entry, std::max(1, rc.right - rc.left), std::max(1, rc.bottom - rc.top));
    std::string text = WideToUtf8(m_edit->GetText());
    if (text == gtk_entry_get_text(GTK_ENTRY(m_entry))) return;
    m_updating = true;
    gtk_entry_set_text(GTK_ENTRY(m_entry), text.c_str());
    m_updating = false;
}

void CNativeEdit::OnChanged(GtkEditable*, gpointer self)
{
    auto* native = static_cast<CNativeEdit*>(self);
    if (native->m_updating || !native->IsControlAlive()) return;
    std::shared_ptr<bool> alive = native->m_alive;
    native->m_edit->ReplaceTextByUser(Utf8ToWide(gtk_entry_get_text(GTK_ENTRY(native->m_entry))));
    // The control may refuse (read-only) or cut (maxchar) what was typed.
    if (*alive && native->IsControlAlive()) native->Sync();
}

gboolean CNativeEdit::OnKey(GtkWidget*, GdkEventKey* event, gpointer self)
{
    auto* native = static_cast<CNativeEdit*>(self);
    WPARAM key = 0;
    if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) key = VK_RETURN;
    else if (event->keyval == GDK_KEY_Escape) key = VK_ESCAPE;
    if (key == 0) return FALSE;
    CUiMessageLoop::Get().Send(native->m_manager->GetPaintWindow(), WM_KEYDOWN, key, 0);
    return TRUE;
}

}  // namespace DuiLib
