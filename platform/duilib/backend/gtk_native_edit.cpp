/*
 * Lays a frameless GtkEntry, styled from the edit's font, colour and DPI scale, over the edit's
 * text rectangle in the overlay, and focuses it. Text flows both ways. Sync pushes the control's
 * text into the entry with m_updating set, so the resulting "changed" signal is ignored. OnChanged
 * passes typed text to the control as a user edit and then syncs back what the control kept.
 * m_alive is a shared flag cleared by the destructor, so a handler can tell when a notification
 * has destroyed this object.
 */
#include "platform/duilib/backend/gtk_native_edit.h"

#include <fribidi.h>

#include "platform/text/utf.h"
#include "platform/duilib/backend/native_edit_style.h"
#include "platform/duilib/backend/overlay_child.h"
#include "platform/duilib/core/message_loop.h"

namespace DuiLib {

namespace {

// The entry's horizontal alignment by the control's text style.
float XAlign(UINT style)
{
    // Centre wins when both centre and right are set.
    if ((style & DT_CENTER) != 0) return 0.5F;
    return (style & DT_RIGHT) != 0 ? 1.0F : 0.0F;
}

// The direction of the first strong character, as the painter's Pango text takes it.
GtkTextDirection DirectionOf(const std::wstring& text)
{
    for (wchar_t c : text) {
        // Each wchar_t is taken as one code point. For "123 abc", the digits are not letters, so
        // 'a' decides and the result is LTR.
        FriBidiCharType type = fribidi_get_bidi_type(static_cast<FriBidiChar>(c));
        if (FRIBIDI_IS_LETTER(type)) return FRIBIDI_IS_RTL(type) ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR;
    }
    // No letter at all: the caller falls back to other text.
    return GTK_TEXT_DIR_NONE;
}

}  // namespace

CNativeEdit::CNativeEdit(GtkWidget* overlay, CEditUI* edit, CPaintManagerUI* manager)
    : m_edit(edit), m_manager(manager), m_entry(gtk_entry_new()), m_style(gtk_css_provider_new())
{
    gtk_entry_set_has_frame(GTK_ENTRY(m_entry), FALSE);
    gtk_entry_set_visibility(GTK_ENTRY(m_entry), edit->IsPasswordMode() ? FALSE : TRUE);
    gtk_entry_set_invisible_char(GTK_ENTRY(m_entry), static_cast<gunichar>(kPasswordChar));
    gtk_entry_set_alignment(GTK_ENTRY(m_entry), XAlign(edit->GetTextStyle()));
    std::string css = NativeEditCss(*manager->GetFont(edit->GetFont()), edit->GetDrawnTextColor(), manager->GetDPIObj()->GetScale());
    gtk_css_provider_load_from_data(m_style.get(), css.c_str(), static_cast<gssize>(css.size()), nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(m_entry), GTK_STYLE_PROVIDER(m_style.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // Syncing before "changed" is connected keeps the initial text from going back to the control
    // as a user edit.
    Sync();
    g_signal_connect(m_entry, "changed", G_CALLBACK(OnChanged), this);
    g_signal_connect(m_entry, "key-press-event", G_CALLBACK(OnKey), this);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), m_entry);
    gtk_widget_show(m_entry);
    // Focus is grabbed after the entry is added and shown.
    gtk_widget_grab_focus(m_entry);
    // Focusing selects everything; a click into an edit puts the caret at the end instead.
    gtk_editable_set_position(GTK_EDITABLE(m_entry), -1);
}

CNativeEdit::~CNativeEdit()
{
    *m_alive = false;
    // Handlers are disconnected before destroy, so signals emitted during destruction do not reach
    // this object.
    g_signal_handlers_disconnect_by_data(m_entry, this);
    gtk_widget_destroy(m_entry);
}

void CNativeEdit::Sync()
{
    PlaceOverlayChild(m_entry, m_edit->GetTextRect());
    UpdateDirection();
    std::string text = WideToUtf8(m_edit->GetText());
    // Unchanged text is not set again, which keeps the caret and selection where they are.
    if (text == gtk_entry_get_text(GTK_ENTRY(m_entry))) return;
    m_updating = true;
    gtk_entry_set_text(GTK_ENTRY(m_entry), text.c_str());
    m_updating = false;
}

void CNativeEdit::UpdateDirection()
{
    // Text without a strong character keeps the side of the hint, else the default one.
    GtkTextDirection direction = DirectionOf(m_edit->GetText());
    if (direction == GTK_TEXT_DIR_NONE) direction = DirectionOf(m_edit->GetTipValue());
    if (direction == GTK_TEXT_DIR_NONE) direction = gtk_widget_get_default_direction();
    gtk_widget_set_direction(m_entry, direction);
}

void CNativeEdit::OnChanged(GtkEditable*, gpointer self)
{
    auto* native = static_cast<CNativeEdit*>(self);
    if (native->m_updating || !native->IsControlAlive()) return;
    // The copy keeps the flag readable even if ReplaceTextByUser destroys this object.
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
    // Any other key returns FALSE and stays with the entry.
    if (key == 0) return FALSE;
    // Enter and Esc go to the paint window as WM_KEYDOWN and are kept from the entry.
    CUiMessageLoop::Get().Send(native->m_manager->GetPaintWindow(), WM_KEYDOWN, key, 0);
    return TRUE;
}

}  // namespace DuiLib
