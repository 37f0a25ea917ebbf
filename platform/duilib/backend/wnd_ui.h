// CWndUI: a control that hosts a native GTK widget (a video area, a web view) in its
// window's overlay, on the control's rectangle and shown only while the control and all its
// ancestors are. The control owns the widget: it is destroyed with the control, or handed
// back by Detach. When the window goes first, the widget is taken out of it and kept.
#pragma once

#include <gtk/gtk.h>

#include "platform/duilib/controls/control.h"

namespace DuiLib {

class CWndUI : public CControlUI {
public:
    CWndUI() = default;
    ~CWndUI() override;

    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;

    // Hosts the widget (taking a floating reference, or adding one); a widget hosted before
    // is destroyed. False for null.
    bool Attach(GtkWidget* widget);
    // Takes the widget out of the window and hands it back with the control's reference
    // (the caller unrefs or destroys it); null when there is none.
    GtkWidget* Detach();
    GtkWidget* GetWidget() const { return m_widget; }

    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;

private:
    void DestroyWidget();
    // Puts the widget into the current window's overlay and onto the control's rectangle.
    void Sync();

    GtkWidget* m_widget = nullptr;
};

}  // namespace DuiLib
