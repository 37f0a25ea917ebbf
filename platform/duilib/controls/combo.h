// CComboUI: a drop-down list. Its items are list label elements. Selecting sends
// "itemselect". Closed, it shows the selected item's text in its text rectangle, cut with
// an ellipsis when it is too long; a press opens the list of its items (CComboWnd), which
// closes again without a change as menus do: on Escape, on a press anywhere else, the
// combo included, and when the owner window moves, changes size or state or loses the
// focus.
//
// Skin attributes of the list: "dropboxsize" (width, 0 the combo's; most height),
// "dropbox" (attributes of the list's layout), "itemselectedbkcolor" and "itemhotbkcolor";
// an item is as high as its own height, else as the combo.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/duilib/controls/list.h"

namespace DuiLib {

class CComboWnd;

class CComboUI : public CContainerUI, public IListOwnerUI {
public:
    CComboUI();
    ~CComboUI() override;
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;

    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control, bool doNotDestroy = false) override;
    void RemoveAll(bool doNotDestroy = false) override;

    int GetCurSel() const override { return m_curSel; }
    bool SelectItem(int index, bool takeFocus = false) override;
    bool IsItemShowHtml() const override { return false; }
    // The text of the selected item.
    CDuiString GetText() const override;
    // The colour the text is drawn in (black when none is set) and its font.
    std::uint32_t GetDrawnTextColor() const;
    int GetFont() const { return m_font; }
    // Where the text goes: the control's rectangle less the text padding (whose right part
    // keeps the text off the drop arrow), window pixels.
    RECT GetTextRect() const;

    // The open list, or null.
    CComboWnd* GetDropDown() const { return m_dropOpen ? m_dropDown.get() : nullptr; }
    SIZE GetDropBoxSize() const { return m_dropBoxSize; }
    CDuiString GetDropBoxAttributes() const { return m_dropBoxAttributes; }
    std::uint32_t GetItemSelectedBkColor() const { return m_itemSelectedBkColor; }
    std::uint32_t GetItemHotBkColor() const { return m_itemHotBkColor; }
    RECT GetTextPadding() const { return m_textPadding; }

    // The items live in the drop-down: the closed combo lays out and hit-tests itself only.
    void SetPos(RECT rc, bool needInvalidate = true) override;
    // Leaving the window (removed from the tree) closes the list.
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    CControlUI* FindControlAt(POINT pt) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

private:
    friend class CComboWnd;
    void Reindex();
    void OpenDropDown();
    void CloseDropDown();
    // The list's window is gone; choice is the item clicked in it, or -1.
    void OnDropDownGone(int choice);

    std::unique_ptr<CComboWnd> m_dropDown;
    bool m_dropOpen = false;
    SIZE m_dropBoxSize;
    CDuiString m_dropBoxAttributes;
    // A light tint of the accent marks the selection; the light surface grey the row under
    // the mouse.
    std::uint32_t m_itemSelectedBkColor = 0xFFDCE9FCu;
    std::uint32_t m_itemHotBkColor = 0xFFF5F7FAu;
    int m_curSel = -1;
    std::uint32_t m_textColor = 0;
    int m_font = -1;
    RECT m_textPadding;
};

}  // namespace DuiLib
