// CMenuWnd: a popup menu window built from a skin file of MenuElement items. Choosing an
// item sends WM_MENU_COMMAND to the window that opened the menu, with a heap record the
// receiver frees through CPaintManagerUI::DeletePtr, and closes the menu window; Escape, a
// press anywhere else and a change of the owner window close it without a choice
// (CPopupCloser). The CMenuWnd object is its creator's to delete. Check marks live in a
// store the program hands to the global observer, keyed by item name.
#pragma once

#include <map>

#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/core/popup_closer.h"
#include "platform/duilib/core/window_impl_base.h"

namespace DuiLib {

constexpr UINT WM_MENU_COMMAND = WM_USER + 121;

// Where the point is on the menu: its left and top edge (6) and so on.
enum MenuAlignment : DWORD {
    eMenuAlignment_Left = 1u << 1,
    eMenuAlignment_Top = 1u << 2,
    eMenuAlignment_Right = 1u << 3,
    eMenuAlignment_Bottom = 1u << 4,
};

// The record of a chosen item (wParam of WM_MENU_COMMAND).
struct MenuCmd {
    wchar_t szName[256];
    wchar_t szUserData[1024];  // the item's group tag
    wchar_t szText[1024];
    bool bChecked;
};

using CMenuCheckInfo = std::map<CDuiString, bool>;

// The process-wide store of check marks (the program owns the map).
class CMenuObserver {
public:
    void SetMenuCheckInfo(CMenuCheckInfo* info) { m_info = info; }
    CMenuCheckInfo* GetMenuCheckInfo() const { return m_info; }

private:
    CMenuCheckInfo* m_info = nullptr;
};

class CMenuElementUI : public CButtonUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    CDuiString GetGroup() const { return m_group; }
    // Checked when the observer's store says so; a checked entry shows its "checkimage".
    bool IsChecked() const;
    CDuiString GetCheckImage() const { return m_checkImage; }
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

private:
    CDuiString m_group;
    CDuiString m_checkImage;
};

class CMenuWnd : public WindowImplBase {
public:
    static CMenuObserver& GetGlobalContextMenuObserver();
    // Sets an item's check mark in the observer's store (nothing without a store).
    static void SetMenuItemInfoW(const CDuiString& name, bool checked);

    using WindowImplBase::Init;
    // Opens the menu for the window of pm at pt (window pixels of the screen).
    void Init(CControlUI* owner, const CDuiString& xml, POINT pt, CPaintManagerUI* pm,
              CMenuCheckInfo* checkInfo = nullptr, DWORD alignment = eMenuAlignment_Left | eMenuAlignment_Top);

    const wchar_t* GetWindowClassName() const override { return L"MenuWnd"; }
    CDuiString GetSkinFile() override { return m_xml; }
    CControlUI* CreateControl(const wchar_t* pstrClass) override;
    void Notify(TNotifyUI& msg) override;

private:
    CDuiString m_xml;
    HWND m_target = nullptr;
    CPopupCloser m_closer{[this] { Close(); }};
};

}  // namespace DuiLib
