// Lists: CListUI holds a header (CListHeaderUI of CListHeaderItemUI) and a scrolled body of
// rows. Rows are list elements: CListLabelElementUI (a text row, also the items of a combo)
// or CListContainerElementUI (a row built from a template of controls). A row sends
// "itemclick" on a button press and is then selected; the owner sends "itemselect".
#pragma once

#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/layouts.h"

namespace DuiLib {

class IListOwnerUI {
public:
    virtual ~IListOwnerUI() = default;
    virtual int GetCurSel() const = 0;
    // Selects row index (-1 clears); sends "itemselect" (wParam new row, lParam old row).
    virtual bool SelectItem(int index, bool takeFocus = false) = 0;
    virtual bool IsItemShowHtml() const = 0;
};

// The state and behaviour every row shares: its owner, index, selection and hot state.
class CListItemCore {
public:
    IListOwnerUI* GetOwner() const { return m_owner; }
    void SetOwner(IListOwnerUI* owner) { m_owner = owner; }
    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    bool IsSelected() const { return m_selected; }
    void SetSelected(bool selected) { m_selected = selected; }
    bool IsHot() const { return m_hot; }
    // Through the owner; false for a row without one (removed rows).
    bool Select(bool select);
    // Row events; true when the row handled the event.
    bool HandleEvent(CControlUI& row, TEventUI& event);

private:
    IListOwnerUI* m_owner = nullptr;
    int m_index = -1;
    bool m_selected = false;
    bool m_hot = false;
};

class CListElementUI : public CControlUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    IListOwnerUI* GetOwner() const { return m_item.GetOwner(); }
    int GetIndex() const { return m_item.GetIndex(); }
    bool IsSelected() const { return m_item.IsSelected(); }
    bool IsHot() const { return m_item.IsHot(); }
    virtual bool Select(bool select = true) { return m_item.Select(select); }
    CListItemCore& Item() { return m_item; }
    // Text drawing of the row; the backend paints, subclasses may draw their own.
    virtual void DrawItemText(HDC hDC, const RECT& rcItem);
    void DoEvent(TEventUI& event) override;

private:
    CListItemCore m_item;
};

class CListLabelElementUI : public CListElementUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
};

class CListContainerElementUI : public CHorizontalLayoutUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    IListOwnerUI* GetOwner() const { return m_item.GetOwner(); }
    int GetIndex() const { return m_item.GetIndex(); }
    bool IsSelected() const { return m_item.IsSelected(); }
    bool IsHot() const { return m_item.IsHot(); }
    virtual bool Select(bool select = true) { return m_item.Select(select); }
    CListItemCore& Item() { return m_item; }
    void DoEvent(TEventUI& event) override;

private:
    CListItemCore m_item;
};

class CListHeaderItemUI : public CLabelUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    CDuiString GetHotImage() const { return m_hotImage; }
    void SetHotImage(const CDuiString& image) { m_hotImage = image; Invalidate(); }
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

private:
    CDuiString m_hotImage;
    CDuiString m_normalImage;
    CDuiString m_pushedImage;
};

class CListHeaderUI : public CHorizontalLayoutUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
};

class CListUI;

// The scrolled part of a list; its rows span its width.
class CListBodyUI : public CVerticalLayoutUI {
public:
    explicit CListBodyUI(CListUI& owner);
    const wchar_t* GetClass() const override;
    void SetScrollPos(SIZE pos, bool notify = true) override;

private:
    CListUI& m_owner;
};

class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
public:
    CListUI();
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;

    CListHeaderUI* GetHeader() const { return m_header; }
    CListBodyUI* GetList() const { return m_body; }

    // Rows (a header control given to Add becomes the header's content).
    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(CControlUI* control) const;
    int GetCount() const;
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control, bool doNotDestroy = false) override;
    bool RemoveAt(int index, bool doNotDestroy = false) override;
    void RemoveAll(bool doNotDestroy = false) override;

    int GetCurSel() const override { return m_curSel; }
    bool SelectItem(int index, bool takeFocus = false) override;
    bool IsItemShowHtml() const override { return m_itemShowHtml; }
    void SetItemShowHtml(bool showHtml = true) { m_itemShowHtml = showHtml; Invalidate(); }

    SIZE GetScrollPos() const;
    SIZE GetScrollRange() const;
    void SetScrollPos(SIZE pos, bool notify = true) override;
    // Scrolls just enough for the row to be in view.
    void EnsureVisible(int index);

    // The header takes its height (its own, else its tallest item's), the body the rest.
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

private:
    void Reindex();

    CListHeaderUI* m_header;
    CListBodyUI* m_body;
    int m_curSel = -1;
    bool m_itemShowHtml = false;
};

// The list-item part of a row control, or null for a control that is not a row.
CListItemCore* ListItemOf(CControlUI* control);

}  // namespace DuiLib
