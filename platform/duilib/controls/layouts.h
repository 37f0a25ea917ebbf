// The layout containers: children stacked top to bottom, left to right, or as pages of
// which one is shown.
#pragma once

#include "platform/duilib/controls/container.h"

namespace DuiLib {

class CVerticalLayoutUI : public CContainerUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    // With "autocalcwidth" the layout is as wide as its widest shown child needs (a tab's
    // localized text above its selection bar).
    SIZE EstimateSize(SIZE available) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

private:
    bool m_autoCalcWidth = false;
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    // With "autocalcwidth" the layout is as wide as its shown children need (each of a
    // fixed or computed width), so that a row of localized buttons takes its texts' room.
    SIZE EstimateSize(SIZE available) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

private:
    bool m_autoCalcWidth = false;
};

class CTabLayoutUI : public CContainerUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    int GetCurSel() const { return m_curSel; }
    // Shows page index and sends "tabselect" (wParam new page, lParam old page).
    virtual bool SelectItem(int index);
    bool SelectItem(CControlUI* page) { return SelectItem(GetItemIndex(page)); }
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control, bool doNotDestroy = false) override;
    void RemoveAll(bool doNotDestroy = false) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

protected:
    bool IsChildShown(int index) const override { return index == m_curSel; }

private:
    int m_curSel = -1;
};

}  // namespace DuiLib
