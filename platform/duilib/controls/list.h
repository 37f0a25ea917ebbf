// Lists: CListUI holds a header (CListHeaderUI of CListHeaderItemUI) and a scrolled body of
// rows. Rows are list elements: CListLabelElementUI (a text row, also the items of a combo)
// or CListContainerElementUI (a row built from a template of controls); both send
// "itemclick" on a button press and are then selected, and the owner sends "itemselect".
// CListElementUI itself is the base of rows that draw and handle the mouse themselves.
//
// Large lists: a list of rows of fixed height lays out, hit-tests and paints only the rows
// in view, and adding or removing a row re-indexes only the rows after it, so that a list
// of 100,000 rows costs about what one screen of rows costs. Rows built from a template can
// go further and lend their content (IListContentSource): each row is then a bare row
// control, and the controls inside it exist only while it is in view or being looked into.
#pragma once

#include <unordered_set>
#include <vector>

#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/layouts.h"

namespace DuiLib {

class CListContainerElementUI;

class IListOwnerUI {
public:
    virtual ~IListOwnerUI() = default;
    virtual int GetCurSel() const = 0;
    // Selects row index (-1 clears); sends "itemselect" (wParam new row, lParam old row).
    virtual bool SelectItem(int index, bool takeFocus = false) = 0;
    virtual bool IsItemShowHtml() const = 0;
    // A row whose content is lent asks for it (see IListContentSource); nothing by default.
    virtual void FetchRowContent(CListContainerElementUI&) {}
};

// The content of the rows of a large list: the controls inside a row, from the row's
// template. The source keeps what each row's controls show in the row's record (the row's
// tag) and fills a set of controls with it when the list lends them to the row: for the
// rows in view, and for a row the program looks into (FindSubControlByName). The list takes
// them back from rows out of view beyond the last CListUI::kSpareContent looked into.
class IListContentSource {
public:
    virtual ~IListContentSource() = default;
    // Fills the empty row with controls showing its record (CListContainerElementUI::AdoptContent).
    virtual void LendContent(CListContainerElementUI& row) = 0;
    // Keeps in the row's record what its controls show, then takes them out of the row
    // (CListContainerElementUI::ReleaseContent) for another row.
    virtual void TakeContentBack(CListContainerElementUI& row) = 0;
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
    void SetHot(bool hot) { m_hot = hot; }
    // Through the owner; false for a row without one (removed rows).
    bool Select(bool select);
    // Keys every row shares (up and down move the selection); true when handled.
    bool HandleKey(TEventUI& event);
    // The mouse of a plain row: "itemclick" and selection on a press, the hot state while the
    // mouse is over an enabled row; true when handled.
    bool HandleMouse(CControlUI& row, TEventUI& event);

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
    // Keys only: the mouse is the subclass's.
    void DoEvent(TEventUI& event) override;

protected:
    CListItemCore m_item;
};

class CListLabelElementUI : public CListElementUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    void DoEvent(TEventUI& event) override;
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

    // A row whose content is lent has no children of its own: its owner list lends them.
    void SetContentLent(bool lent) { m_contentLent = lent; }
    bool IsContentLent() const { return m_contentLent; }
    bool HasContent() const { return m_hasContent; }
    // Asks the owner list for the content when the row is lent it and holds none.
    void FetchContent() override;
    // The source of a row that brings its own (its template); it comes before the list's.
    virtual IListContentSource* GetOwnContentSource() { return nullptr; }
    // For the content source: the controls become the row's children, attached to its window
    // without a new layout being asked for; or they leave it, detached and not deleted.
    void AdoptContent(const std::vector<CControlUI*>& controls);
    std::vector<CControlUI*> ReleaseContent();
    // Set by the list for the rows its body shows.
    bool IsInView() const { return m_inView; }
    void SetInView(bool inView) { m_inView = inView; }

private:
    CListItemCore m_item;
    bool m_contentLent = false;
    bool m_hasContent = false;
    bool m_inView = false;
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

// The scrolled part of a list; its rows span its width. While every shown row has a fixed
// height, the body keeps the offset of each row and places, finds and paints only the rows
// in view; a row that asks to stretch turns it back to the plain vertical layout.
class CListBodyUI : public CVerticalLayoutUI {
public:
    explicit CListBodyUI(CListUI& owner);
    const wchar_t* GetClass() const override;
    void SetScrollPos(SIZE pos, bool notify = true) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    // A row was added, removed, shown, hidden or resized: the offsets are measured again.
    void NeedUpdate() override;
    // The wheel goes to the owning list, which may scroll in its own way.
    void DoEvent(TEventUI& event) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint) override;
    CControlUI* FindControlAt(POINT pt) override;
    // The rows [first, end) placed by the last layout.
    int GetFirstPlaced() const { return m_firstPlaced; }
    int GetEndPlaced() const { return m_endPlaced; }
    // Scrolls just enough for the row to be in view.
    void EnsureVisible(int index);

private:
    // Measures the slot of every row; false when a row stretches (plain layout then).
    bool MeasureRows(const RECT& inner);
    void PlaceRows(const RECT& inner);
    // The rows [first, end) are now the ones in view.
    void ShowRows(int first, int end);

    CListUI& m_owner;
    // m_rowTops[i]: top of row i's slot in the content, padding included; one entry more
    // than rows, the last being where a next row would start.
    std::vector<int> m_rowTops;
    bool m_rowsDirty = true;
    bool m_virtual = false;
    int m_measuredScale = 0;
    int m_firstPlaced = 0;
    int m_endPlaced = 0;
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
    // An extension: the rows whose own check box is ticked (rows that draw their box
    // themselves report it here). False for a control that is not a row of this list.
    bool CheckSelectElement(CControlUI* element, bool checked);
    bool IsElementChecked(CControlUI* element) const { return m_checkedElements.contains(element); }
    int GetCheckedCount() const { return static_cast<int>(m_checkedElements.size()); }
    // An extension: whether a wheel step glides (true) or jumps at once; lists that scroll
    // smoothly by themselves turn it off. The library's own wheel step always jumps.
    void SetTweenScroll(bool tween) { m_tweenScroll = tween; }
    bool IsTweenScroll() const { return m_tweenScroll; }

    SIZE GetScrollPos() const;
    SIZE GetScrollRange() const;
    void SetScrollPos(SIZE pos, bool notify = true) override;
    // Scrolls just enough for the row to be in view.
    void EnsureVisible(int index);

    // Large lists: rows added with their content lent get it from their own source
    // (CListContainerElementUI::GetOwnContentSource), else from the list's. A row added
    // holding content already (it was looked into before) counts as looked into last.
    void SetContentSource(IListContentSource* source) { m_contentSource = source; }
    IListContentSource* GetContentSource() const { return m_contentSource; }
    // Rows out of view that keep their content: the last ones the program looked into.
    static constexpr std::size_t kSpareContent = 64;
    void FetchRowContent(CListContainerElementUI& row) override;
    // The rows now holding lent content (for tests and benches).
    std::size_t GetContentCount() const { return m_contentRows.size(); }

    // The header takes its height (its own, else its tallest item's), the body the rest.
    void SetPos(RECT rc, bool needInvalidate = true) override;
    // The wheel (over the rows too) scrolls the body a line.
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

private:
    friend class CListBodyUI;
    // Gives the rows from index on their position.
    void ReindexFrom(int index);
    // Forgets what the list kept about a row that leaves it.
    void ReleaseRow(CControlUI* row);
    // The rows the body shows from now on: lent their content, the surplus taken back.
    void ShowRows(std::vector<CListContainerElementUI*> rows);
    void LendTo(CListContainerElementUI& row);
    IListContentSource* SourceOf(CListContainerElementUI& row) const
    {
        IListContentSource* own = row.GetOwnContentSource();
        return own != nullptr ? own : m_contentSource;
    }
    void TakeBackSurplus();

    CListHeaderUI* m_header;
    CListBodyUI* m_body;
    int m_curSel = -1;
    bool m_itemShowHtml = false;
    bool m_tweenScroll = true;
    std::unordered_set<CControlUI*> m_checkedElements;
    IListContentSource* m_contentSource = nullptr;
    // Rows holding lent content, the longest held first; the rows the body shows.
    std::vector<CListContainerElementUI*> m_contentRows;
    std::vector<CListContainerElementUI*> m_rowsInView;
};

// The list-item part of a row control, or null for a control that is not a row.
CListItemCore* ListItemOf(CControlUI* control);

}  // namespace DuiLib
