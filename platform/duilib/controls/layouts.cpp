/*
 * Lays out children in a column or a row, or as a stack of pages of which one is shown. The
 * vertical and horizontal layouts hand placement to LayoutLinear with a direction flag. With
 * "autocalcwidth" they also replace the container's estimated width with one summed from their
 * children. The tab layout keeps m_curSel, and Add, Remove, RemoveAll and SelectItem adjust it so
 * that the same page stays current. After each change, PropagateVisibility reapplies which child
 * shows, and IsChildShown admits only the child at m_curSel.
 */
#include "platform/duilib/controls/layouts.h"

#include <algorithm>

#include "platform/duilib/controls/attribute_values.h"
#include "platform/duilib/core/paint_manager.h"

namespace DuiLib {

namespace {

// The width an auto-sized layout gives a child: what it needs, held within its own min and
// max widths as the layout will hold it (a text that wraps beyond its max width).
int HeldWidth(CControlUI* item, SIZE available)
{
    // The upper bound is raised to at least the minimum because std::clamp needs low <= high. For
    // example, min 80 and max 60 give 80, while an estimate of 120 with min 40 and max 100 gives
    // 100.
    const int least = item->Scale(item->GetMinWidth());
    return std::clamp(item->EstimateSize(available).cx, least, std::max(least, item->Scale(item->GetMaxWidth())));
}

}  // namespace

const wchar_t* CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }

void* CVerticalLayoutUI::GetInterface(const CDuiString& name)
{
    return name == L"VerticalLayout" ? this : CContainerUI::GetInterface(name);
}

void CVerticalLayoutUI::SetPos(RECT rc, bool needInvalidate)
{
    LayoutLinear(rc, true);
    if (needInvalidate) Invalidate();
}

SIZE CVerticalLayoutUI::EstimateSize(SIZE available)
{
    SIZE size = CContainerUI::EstimateSize(available);
    // Without the attribute, the container's own estimate stands unchanged.
    if (!m_autoCalcWidth) return size;
    int widest = 0;
    for (CControlUI* item : m_items) {
        // Hidden and floating children take no room in the column, so they do not count.
        if (!item->IsVisible() || item->IsFloat()) continue;
        RECT pad = item->GetPadding();
        widest = std::max(widest, HeldWidth(item, available) + Scale(pad.left + pad.right));
    }
    // Held at 1 or more. For example, children 50 and 70 wide with no padding, and insets of 5 on
    // each side, give 80 before scaling.
    size.cx = std::max(widest + Scale(m_inset.left + m_inset.right), 1);
    return size;
}

void CVerticalLayoutUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (name == L"autocalcwidth") m_autoCalcWidth = ParseBool(value);
    else CContainerUI::SetAttribute(name, value);
}

const wchar_t* CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }

void* CHorizontalLayoutUI::GetInterface(const CDuiString& name)
{
    return name == L"HorizontalLayout" ? this : CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::SetPos(RECT rc, bool needInvalidate)
{
    LayoutLinear(rc, false);
    if (needInvalidate) Invalidate();
}

SIZE CHorizontalLayoutUI::EstimateSize(SIZE available)
{
    SIZE size = CContainerUI::EstimateSize(available);
    if (!m_autoCalcWidth) return size;
    // Width is insets plus each shown child's held width and padding, plus one child gap between
    // each pair. For example, children 30, 40 and 50 with a gap of 4 give 120 + 8 = 128.
    int width = Scale(m_inset.left + m_inset.right);
    int shown = 0;
    for (CControlUI* item : m_items) {
        if (!item->IsVisible() || item->IsFloat()) continue;
        RECT pad = item->GetPadding();
        width += HeldWidth(item, available) + Scale(pad.left + pad.right);
        ++shown;
    }
    if (shown > 1) width += Scale(m_childPadding) * (shown - 1);
    size.cx = std::max(width, 1);
    return size;
}

void CHorizontalLayoutUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (name == L"autocalcwidth") m_autoCalcWidth = ParseBool(value);
    else CContainerUI::SetAttribute(name, value);
}

const wchar_t* CTabLayoutUI::GetClass() const { return L"TabLayoutUI"; }

void* CTabLayoutUI::GetInterface(const CDuiString& name)
{
    return name == L"TabLayout" ? this : CContainerUI::GetInterface(name);
}

bool CTabLayoutUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* control, int index)
{
    // Kept so that a failed insert leaves the selection as it was.
    int before = m_curSel;
    // Appending keeps the current page; inserting before it moves it along.
    if (m_curSel < 0) m_curSel = 0;
    else if (index < GetCount() && index <= m_curSel) ++m_curSel;
    if (!CContainerUI::AddAt(control, index)) {
        m_curSel = before;
        return false;
    }
    // Reapplied because the current index may have moved, so the right page stays shown.
    PropagateVisibility();
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* control, bool doNotDestroy)
{
    int index = GetItemIndex(control);
    if (index < 0) return false;
    // Removing a page before the current one shifts it down, and removing the current last page
    // falls back to the one before. For example, with three pages and the current page at 2,
    // removing 2 makes 1 current, and removing a lone current page leaves -1. Removing a current
    // page in the middle keeps the index, so the following page becomes current.
    if (index < m_curSel || (index == m_curSel && m_curSel == GetCount() - 1)) --m_curSel;
    if (!CContainerUI::Remove(control, doNotDestroy)) return false;
    PropagateVisibility();
    return true;
}

void CTabLayoutUI::RemoveAll(bool doNotDestroy)
{
    // With no page current, the next AddAt makes its page index 0.
    m_curSel = -1;
    CContainerUI::RemoveAll(doNotDestroy);
}

bool CTabLayoutUI::SelectItem(int index)
{
    if (index < 0 || index >= GetCount()) return false;
    // Reselecting the current page sends no "tabselect".
    if (index == m_curSel) return true;
    int old = m_curSel;
    m_curSel = index;
    PropagateVisibility();
    NeedUpdate();
    // lParam is -1 when no page was current before.
    if (m_pManager != nullptr) m_pManager->SendNotify(this, L"tabselect", static_cast<WPARAM>(index), old);
    return true;
}

void CTabLayoutUI::SetPos(RECT rc, bool needInvalidate)
{
    // Sets m_rcItem first, since the inner rectangle below is taken from it.
    CControlUI::SetPos(rc, needInvalidate);
    RECT inner = InnerRect(m_rcItem);
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* page = GetItemAt(i);
        // Every visible page gets the same inner rectangle, stacked in one place.
        if (!page->IsVisible()) continue;
        if (page->IsFloat()) PlaceFloatChild(page);
        else page->SetPos(inner, false);
    }
}

void CTabLayoutUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (name == L"selectedid") {
        // An index beyond the current pages is stored as it is. For example, "selectedid=2" before
        // any pages exist leaves m_curSel at 2, appends do not move it, and the third page shows
        // once it is added. A negative value turns into 0 on the next AddAt.
        int index = ParseInt(value);
        // Before the pages exist the choice waits for them.
        if (index >= 0 && index < GetCount()) SelectItem(index);
        else m_curSel = index;
        PropagateVisibility();
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}

}  // namespace DuiLib
