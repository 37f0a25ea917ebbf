// CContainerUI: a control that owns child controls. Children are laid out in the inner
// rectangle (the control's rectangle less `inset`); float children sit at their `pos`
// relative to the container. Removing a child deletes it (later, when it is removed while
// an event or notification is being handled), unless autodestroy is off.
#pragma once

#include <vector>

#include "platform/duilib/controls/control.h"

namespace DuiLib {

// Window pixels (at 96 dpi) that one wheel step scrolls.
constexpr int kWheelLineSize = 30;

class CContainerUI : public CControlUI {
public:
    CContainerUI() = default;
    ~CContainerUI() override;

    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;

    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(CControlUI* control) const;
    int GetCount() const { return static_cast<int>(m_items.size()); }
    virtual bool Add(CControlUI* control);
    virtual bool AddAt(CControlUI* control, int index);
    virtual bool Remove(CControlUI* control, bool doNotDestroy = false);
    virtual bool RemoveAt(int index, bool doNotDestroy = false);
    virtual void RemoveAll(bool doNotDestroy = false);
    void SetAutoDestroy(bool autoDestroy) { m_autoDestroy = autoDestroy; }
    // The first descendant with the name, or null.
    CControlUI* FindSubControl(const CDuiString& name);

    RECT GetInset() const { return m_inset; }
    void SetInset(const RECT& rc) { m_inset = rc; NeedUpdate(); }
    int GetChildPadding() const { return m_childPadding; }
    void SetChildPadding(int padding) { m_childPadding = padding; NeedUpdate(); }

    // Scroll position and range in window pixels; the range is content less viewport.
    SIZE GetScrollPos() const { return m_scrollPos; }
    SIZE GetScrollRange() const { return m_scrollRange; }
    // Clamps to the range and lays the children out again; notify sends "scroll"
    // (wParam the new y, lParam the bottom of the range).
    virtual void SetScrollPos(SIZE pos, bool notify = true);
    void LineUp();
    void LineDown();
    bool IsVScrollEnabled() const { return m_vScroll; }
    void EnableScrollBar(bool vertical, bool horizontal = false);

    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    CControlUI* FindControlAt(POINT pt) override;
    void ForEachControl(const std::function<void(CControlUI*)>& fn) override;
    CControlUI* FindNamed(const CDuiString& name) override;

protected:
    // Whether child i is shown while the container is (tab pages override it).
    virtual bool IsChildShown(int index) const;
    void PropagateVisibility();
    RECT InnerRect(RECT rc) const;
    // Paints the container and its children [first, end) where they meet rcPaint, each plain
    // child clipped to the inner rectangle and each float one to the container's rectangle;
    // a child wholly outside is not painted.
    bool PaintItems(HDC hDC, const RECT& rcPaint, int first, int end);
    void PlaceFloatChild(CControlUI* child);
    // Lays the non-float children one after the other along one axis.
    void LayoutLinear(RECT rc, bool vertical);
    void SetScrollRange(SIZE range);
    void Detach(CControlUI* control, bool doNotDestroy);

    std::vector<CControlUI*> m_items;
    RECT m_inset;
    int m_childPadding = 0;
    bool m_autoDestroy = true;
    bool m_mouseChildEnabled = true;
    bool m_vScroll = false;
    bool m_hScroll = false;
    // Children span the whole cross axis whatever their own size (list rows).
    bool m_fillCross = false;
    SIZE m_scrollPos;
    SIZE m_scrollRange;
};

}  // namespace DuiLib
