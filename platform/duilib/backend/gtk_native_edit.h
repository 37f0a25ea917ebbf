// The native text entry laid over a CEditUI while it has the focus: typing, input methods,
// selection and the clipboard are the entry's; every change goes back to the control as a
// user edit, and Enter and Esc go to the window as keys. The entry shows the text with the
// control's font, colour, alignment and direction on the control's text rectangle, and the
// control draws no text meanwhile, so that nothing moves when the entry appears.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "platform/duilib/backend/cairo_handles.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/core/paint_manager.h"

namespace DuiLib {

class CNativeEdit {
public:
    CNativeEdit(GtkWidget* overlay, CEditUI* edit, CPaintManagerUI* manager);
    ~CNativeEdit();
    CNativeEdit(const CNativeEdit&) = delete;
    CNativeEdit& operator=(const CNativeEdit&) = delete;

    CEditUI* Control() const { return m_edit; }
    GtkWidget* Entry() const { return m_entry; }
    // Follows the control's rectangle and text (changed by the program meanwhile).
    void Sync();

private:
    static void OnChanged(GtkEditable*, gpointer self);
    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self);
    void UpdateDirection();
    // The control is still the window's focused edit (not removed meanwhile).
    bool IsControlAlive() const { return m_manager->GetFocus() == m_edit; }

    CEditUI* m_edit;
    CPaintManagerUI* m_manager;
    GtkWidget* m_entry;
    std::unique_ptr<GtkCssProvider, GObjectFree> m_style;
    bool m_updating = false;
    // False once this object is gone: a notification may take the window down with it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace DuiLib
