// MyBaseWindow: the base of every skinned window of the program. It fixes the class name
// and style, the skin folder of the branding, the drop shadow and dialog frame from the
// settings, closing by destroying, and adds InitWindow, run once on "windowinit".
#pragma once

#include "platform/duilib/core/window_impl_base.h"

namespace DuiLib {
class CButtonUI;
}  // namespace DuiLib

// The style dialogs are created with (popup, visible, clip siblings and children, caption,
// system menu).
constexpr DuiLib::DWORD kDialogStyle = 0x96C80000u;

class MyBaseWindow : public DuiLib::WindowImplBase {
public:
    MyBaseWindow();

    const wchar_t* GetWindowClassName() const override { return L"TessalyDlg"; }
    // CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS.
    UINT GetClassStyle() const override { return 0x80B; }
    // The layouts' folder inside the skin package (OpenSkinPackage sets it).
    DuiLib::CDuiString GetSkinFolder() override;

    // "windowinit": frames "DlgFrame" by ShowDlgBorder, then InitWindow, then names the
    // window by the text of its "caption" control when it has one. Other types are the
    // derived window's to dispatch.
    void Notify(DuiLib::TNotifyUI& msg) override;
    virtual void InitWindow(DuiLib::TNotifyUI& msg);

    // Sizes the window by its client area in 96-dpi pixels (-1 keeps a side) and centres it.
    void ResizeClient(int width, int height, UINT flags);

protected:
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    // Enter, as a box of the desktop takes it: a focused button takes it as its click (the
    // library hands the key to it, so 0 is returned), a check box does not; otherwise the
    // default button (when there is one) is pressed. 1 when the key was used here.
    LRESULT PressOnEnter(DuiLib::CButtonUI* defaultButton);
};
