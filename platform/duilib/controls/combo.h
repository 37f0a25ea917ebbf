// CComboUI: a closed drop-down list. Its items are list label elements; the drop-down
// itself is the display backend's. Selecting sends "itemselect". Closed, it shows the
// selected item's text in its text rectangle, cut with an ellipsis when it is too long.
#pragma once

#include <cstdint>

#include "platform/duilib/controls/list.h"

namespace DuiLib {

class CComboUI : public CContainerUI, public IListOwnerUI {
public:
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

    // The items live in the drop-down: the closed combo lays out and hit-tests itself only.
    void SetPos(RECT rc, bool needInvalidate = true) override;
    CControlUI* FindControlAt(POINT pt) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

private:
    void Reindex();
    int m_curSel = -1;
    std::uint32_t m_textColor = 0;
    int m_font = -1;
    RECT m_textPadding;
};

}  // namespace DuiLib
