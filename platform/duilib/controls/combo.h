// CComboUI: a closed drop-down list. Its items are list label elements; the drop-down
// itself is the display backend's. Selecting sends "itemselect".
#pragma once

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

    // The items live in the drop-down: the closed combo lays out and hit-tests itself only.
    void SetPos(RECT rc, bool needInvalidate = true) override;
    CControlUI* FindControlAt(POINT pt) override;
    void DoEvent(TEventUI& event) override;

private:
    void Reindex();
    int m_curSel = -1;
};

}  // namespace DuiLib
