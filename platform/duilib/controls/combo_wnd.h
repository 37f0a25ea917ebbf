// CComboWnd: the open list of a combo box, a popup window below the combo (above it when
// the work area has no room below) with a row per item, the selected one marked, scrolled
// when the rows do not all fit. It never takes the focus from the owner window: the keys
// given to it go on to the owner (Escape closes it). A click on a row closes the list; the
// combo selects the row's item once the window is gone. Whatever else closes a menu closes
// it too (CPopupCloser).
#pragma once

#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/core/popup_closer.h"
#include "platform/duilib/core/window_impl_base.h"

namespace DuiLib {

class CComboUI;

class CComboWnd : public WindowImplBase {
public:
    explicit CComboWnd(CComboUI& owner);
    // Creates and shows the list for the combo; false without a window.
    bool Open();
    // The rows, one button per item in the combo's order.
    CVerticalLayoutUI* GetRows();
    // Marks the row of the combo's selection and scrolls it into view.
    void MarkSelection();
    // Stops watching the screen and closes the window.
    void Dismiss();

    const wchar_t* GetWindowClassName() const override { return L"ComboWnd"; }
    CDuiString GetSkinFile() override;
    void Notify(TNotifyUI& msg) override;

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void OnFinalMessage(HWND hwnd) override;

private:
    void AddRows(int rowHeight);
    // Where the list goes on the screen, rows tall at most.
    RECT PlaceBelowOrAbove(int rowsHeight) const;

    CComboUI& m_owner;
    int m_choice = -1;
    CPopupCloser m_closer;
};

}  // namespace DuiLib
