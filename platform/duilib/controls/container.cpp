/*
 * Keeps an ordered list of child controls and lays them out either stacked over the inner
 * rectangle (SetPos) or one after another along an axis (LayoutLinear, used by subclasses). Adding
 * or removing a child keeps its manager, parent and imposed visibility in step with the container.
 * Scrolling is a clamped offset that LayoutLinear subtracts from child positions; LayoutLinear
 * also derives the range from the content. Painting, hit testing and tree walks recurse into the
 * children. Removal detaches a child from the manager and then deletes it when autodestroy is on.
 */
#include "platform/duilib/controls/container.h"

#include <algorithm>
#include <optional>

#include "platform/duilib/controls/attribute_values.h"
#include "platform/duilib/controls/render_engine.h"
#include "platform/duilib/core/paint_manager.h"

namespace DuiLib {

CContainerUI::~CContainerUI()
{
    // Owned children are deleted directly, not through Detach; each child's own destructor reaps
    // it from the manager it is still attached to.
    for (CControlUI* item : m_items)
        if (m_autoDestroy) delete item;
}

const wchar_t* CContainerUI::GetClass() const { return L"ContainerUI"; }

void* CContainerUI::GetInterface(const CDuiString& name)
{
    if (name == L"Container" || name == L"IContainer") return this;
    return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const
{
    // Any index outside [0, count), negative ones included, gives null.
    return index >= 0 && index < GetCount() ? m_items[static_cast<std::size_t>(index)] : nullptr;
}

int CContainerUI::GetItemIndex(CControlUI* control) const
{
    auto it = std::find(m_items.begin(), m_items.end(), control);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

// GetCount() is the one index past the end that AddAt accepts, so this appends.
bool CContainerUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CContainerUI::AddAt(CControlUI* control, int index)
{
    // An index equal to the count appends; null or any index beyond that is refused.
    if (control == nullptr || index < 0 || index > GetCount()) return false;
    // Only a child of this container can already be in it: the search stays off the path of
    // a list filled with many rows.
    if (control->GetParent() == this && GetItemIndex(control) >= 0) return false;
    m_items.insert(m_items.begin() + index, control);
    // Without a window, the child still records this container as its parent, so the duplicate
    // check above works for it later.
    if (m_pManager != nullptr) m_pManager->InitControls(control, this);
    else control->SetManager(nullptr, this, false);
    // The other children keep their visibility (tab layouts, whose pages move, do it all).
    control->SetInternVisible(IsVisible() && IsChildShown(index));
    // The new child gets its rectangle only at the next layout of this container.
    NeedUpdate();
    return true;
}

bool CContainerUI::Remove(CControlUI* control, bool doNotDestroy)
{
    int index = GetItemIndex(control);
    // A control that is not a child is left untouched and never deleted, whatever doNotDestroy
    // says.
    if (index < 0) return false;
    // The child leaves the list before Detach may delete it, so the list never holds a deleted
    // pointer.
    m_items.erase(m_items.begin() + index);
    Detach(control, doNotDestroy);
    NeedUpdate();
    return true;
}

// A bad index gives null, and null is never in the list because AddAt refuses it, so this returns
// false.
bool CContainerUI::RemoveAt(int index, bool doNotDestroy) { return Remove(GetItemAt(index), doNotDestroy); }

void CContainerUI::RemoveAll(bool doNotDestroy)
{
    // The children are moved out first, so code run during Detach sees an empty container; clear()
    // leaves the moved-from vector in a known empty state.
    std::vector<CControlUI*> items = std::move(m_items);
    m_items.clear();
    for (CControlUI* item : items) Detach(item, doNotDestroy);
    // With no content left, the position returns to 0; the range is set again at the next layout.
    m_scrollPos = SIZE{};
    NeedUpdate();
}

void CContainerUI::Detach(CControlUI* control, bool doNotDestroy)
{
    CPaintManagerUI* pm = m_pManager;
    // The child and every descendant are reaped while the child is still attached, parents first.
    if (pm != nullptr) control->ForEachControl([pm](CControlUI* c) { pm->ReapObjects(c); });
    // This clears the child's manager and parent, so its destructor does not reap it a second
    // time.
    control->SetManager(nullptr, nullptr, false);
    // Here the caller keeps ownership: the child is detached but stays alive.
    if (doNotDestroy || !m_autoDestroy) return;
    if (pm != nullptr) pm->DeleteControl(control);
    else delete control;
}

CControlUI* CContainerUI::FindSubControl(const CDuiString& name)
{
    // Lent-out children are fetched before the search; unlike FindNamed, the container's own name
    // is not matched.
    FetchContent();
    for (CControlUI* item : m_items)
        if (CControlUI* found = item->FindNamed(name)) return found;
    return nullptr;
}

void CContainerUI::SetScrollPos(SIZE pos, bool notify)
{
    // The range is never negative (SetScrollRange floors it at 0), so each clamp has lo <= hi.
    pos.cx = std::clamp(pos.cx, 0, m_scrollRange.cx);
    pos.cy = std::clamp(pos.cy, 0, m_scrollRange.cy);
    // No relayout and no notification are sent when nothing moves; for example, LineUp at the top
    // clamps -30 back to 0.
    if (pos == m_scrollPos) return;
    m_scrollPos = pos;
    // The virtual SetPos lays the children out again with the new offset; linear layouts read
    // m_scrollPos there.
    SetPos(m_rcItem, true);
    if (notify && m_pManager != nullptr)
        m_pManager->SendNotify(this, L"scroll", static_cast<WPARAM>(pos.cy), m_scrollRange.cy);
}

// One wheel line is kWheelLineSize scaled to the window's dpi; SetScrollPos stops it at either
// end.
void CContainerUI::LineUp() { SetScrollPos(SIZE{m_scrollPos.cx, m_scrollPos.cy - Scale(kWheelLineSize)}); }

void CContainerUI::LineDown() { SetScrollPos(SIZE{m_scrollPos.cx, m_scrollPos.cy + Scale(kWheelLineSize)}); }

void CContainerUI::EnableScrollBar(bool vertical, bool horizontal)
{
    m_vScroll = vertical;
    m_hScroll = horizontal;
    // Turning an axis off sets its position to 0 now; its range drops to 0 at the next
    // SetScrollRange.
    if (!vertical) m_scrollPos.cy = 0;
    if (!horizontal) m_scrollPos.cx = 0;
    NeedUpdate();
}

void CContainerUI::SetScrollRange(SIZE range)
{
    // A disabled axis gets range 0; content shorter than the viewport (200 in 300 gives -100) also
    // gets 0.
    m_scrollRange = SIZE{m_hScroll ? std::max(0, range.cx) : 0, m_vScroll ? std::max(0, range.cy) : 0};
    // This clamps without laying the children out again; LayoutLinear detects the move and lays
    // them out again.
    m_scrollPos.cx = std::clamp(m_scrollPos.cx, 0, m_scrollRange.cx);
    m_scrollPos.cy = std::clamp(m_scrollPos.cy, 0, m_scrollRange.cy);
}

// By default, every child is shown whenever the container is.
bool CContainerUI::IsChildShown(int) const { return true; }

void CContainerUI::PropagateVisibility()
{
    bool shown = IsVisible();
    // IsVisible includes the container's imposed visibility, and child containers recurse through
    // their override, so hiding any ancestor hides the whole subtree.
    for (int i = 0; i < GetCount(); ++i) m_items[static_cast<std::size_t>(i)]->SetInternVisible(shown && IsChildShown(i));
}

void CContainerUI::SetVisible(bool visible)
{
    CControlUI::SetVisible(visible);
    PropagateVisibility();
}

void CContainerUI::SetInternVisible(bool visible)
{
    CControlUI::SetInternVisible(visible);
    PropagateVisibility();
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    // Children are pointed at the manager with init off, with this container as their parent;
    // registration, if init is asked for, runs once through the base call.
    for (CControlUI* item : m_items) item->SetManager(manager, this, false);
    CControlUI::SetManager(manager, parent, init);
}

RECT CContainerUI::InnerRect(RECT rc) const
{
    // The inset is a 96-dpi value and is scaled on each call; an inset larger than the rectangle
    // makes children's SetPos collapse them to empty rectangles.
    rc.left += Scale(m_inset.left);
    rc.top += Scale(m_inset.top);
    rc.right -= Scale(m_inset.right);
    rc.bottom -= Scale(m_inset.bottom);
    return rc;
}

void CContainerUI::PlaceFloatChild(CControlUI* child)
{
    // A float child is placed from the container's outer corner, not the inner rectangle, and
    // ignores scrolling. For example, with the container at (100,50) and pos "10,20,60,40" without
    // a manager, the child gets (110,70,160,90).
    RECT fp = child->GetFloatPos();
    int left = m_rcItem.left + Scale(fp.left);
    int top = m_rcItem.top + Scale(fp.top);
    child->SetPos(RECT{left, top, left + Scale(child->GetFixedWidth()), top + Scale(child->GetFixedHeight())}, false);
}

void CContainerUI::SetPos(RECT rc, bool needInvalidate)
{
    CControlUI::SetPos(rc, needInvalidate);
    RECT inner = InnerRect(m_rcItem);
    // A plain container stacks every child over the whole inner rectangle.
    for (CControlUI* item : m_items) {
        // Hidden children are skipped and keep their old rectangle.
        if (!item->IsVisible()) continue;
        if (item->IsFloat()) PlaceFloatChild(item);
        else item->SetPos(inner, false);
    }
}

void CContainerUI::LayoutLinear(RECT rc, bool vertical)
{
    // Unlike SetPos, this always invalidates the container's rectangle.
    CControlUI::SetPos(rc, true);
    RECT inner = InnerRect(m_rcItem);
    const int innerMain = vertical ? inner.bottom - inner.top : inner.right - inner.left;
    const int innerCross = vertical ? inner.right - inner.left : inner.bottom - inner.top;
    const int gap = Scale(m_childPadding);

    struct Slot {
        CControlUI* control;
        RECT pad;
        int main;   // 0: stretch
        int cross;  // 0: fill
        int minMain, maxMain;
    };
    std::vector<Slot> slots;
    int used = 0;
    for (CControlUI* item : m_items) {
        if (!item->IsVisible()) continue;
        if (item->IsFloat()) {
            PlaceFloatChild(item);
            continue;
        }
        RECT pad = item->GetPadding();
        pad = RECT{Scale(pad.left), Scale(pad.top), Scale(pad.right), Scale(pad.bottom)};
        // Every child is estimated against the whole inner size, not against what earlier children
        // left.
        SIZE est = item->EstimateSize(SIZE{inner.right - inner.left, inner.bottom - inner.top});
        Slot s{item, pad, vertical ? est.cy : est.cx, vertical ? est.cx : est.cy,
               Scale(vertical ? item->GetMinHeight() : item->GetMinWidth()),
               Scale(vertical ? item->GetMaxHeight() : item->GetMaxWidth())};
        // A fixed size is clamped into [min, max], and a max below the min counts as the min: an
        // estimate of 50 with min 80 and max 40 gives 80.
        if (s.main > 0) s.main = std::clamp(s.main, s.minMain, std::max(s.minMain, s.maxMain));
        // Padding counts for every slot, stretched ones included (their main size is still 0
        // here).
        used += (vertical ? pad.top + pad.bottom : pad.left + pad.right) + s.main;
        slots.push_back(s);
    }
    // The gap lies only between slots: n slots have n-1 gaps.
    if (!slots.empty()) used += gap * static_cast<int>(slots.size() - 1);

    // Stretched children share what is left; one that its min or max holds takes that size
    // and the others share again.
    int left = std::max(0, innerMain - used);
    std::vector<Slot*> stretched;
    for (Slot& s : slots)
        if (s.main == 0) stretched.push_back(&s);
    bool settled = false;
    // On each pass the first slot whose min or max moves it off the even share takes the clamped
    // size and leaves, and the rest share again. For example, with 300 left and two stretched
    // slots, the first with min 200: the share is 150, the first takes 200, and the second gets
    // the remaining 100.
    while (!settled && !stretched.empty()) {
        settled = true;
        int share = left / static_cast<int>(stretched.size());
        for (auto it = stretched.begin(); it != stretched.end(); ++it) {
            Slot* s = *it;
            int clamped = std::clamp(share, s->minMain, std::max(s->minMain, s->maxMain));
            if (clamped != share) {
                s->main = clamped;
                left = std::max(0, left - clamped);
                // erase invalidates it, so the loop breaks at once and starts a new pass.
                stretched.erase(it);
                settled = false;
                break;
            }
        }
    }
    // For example, 100 left over 3 slots gives 33, 33 and 34.
    for (std::size_t i = 0; i < stretched.size(); ++i) {
        int share = left / static_cast<int>(stretched.size());
        // The last one takes the rounding rest.
        stretched[i]->main = i + 1 == stretched.size() ? left - share * static_cast<int>(stretched.size() - 1) : share;
    }

    const int offset = vertical ? m_scrollPos.cy : m_scrollPos.cx;
    const int start = (vertical ? inner.top : inner.left) - offset;
    int pos = start;
    for (const Slot& s : slots) {
        CControlUI* c = s.control;
        int crossPadBefore = vertical ? s.pad.left : s.pad.top;
        int crossPadAfter = vertical ? s.pad.right : s.pad.bottom;
        // The cross size comes from the child's own estimate unless that is 0 or m_fillCross is
        // set; then the child fills the inner cross axis less its cross padding.
        int cross = s.cross > 0 && !m_fillCross ? s.cross : innerCross - crossPadBefore - crossPadAfter;
        int minCross = Scale(vertical ? c->GetMinWidth() : c->GetMinHeight());
        int maxCross = Scale(vertical ? c->GetMaxWidth() : c->GetMaxHeight());
        cross = std::clamp(cross, minCross, std::max(minCross, maxCross));
        int mainPadBefore = vertical ? s.pad.top : s.pad.left;
        int mainPadAfter = vertical ? s.pad.bottom : s.pad.right;
        int begin = pos + mainPadBefore;
        if (vertical) {
            // The cross axis is shifted by the other scroll component, which a vertical layout
            // keeps at 0 through its zero horizontal range.
            int x = inner.left + crossPadBefore - m_scrollPos.cx;
            c->SetPos(RECT{x, begin, x + cross, begin + s.main}, false);
        } else {
            int y = inner.top + crossPadBefore - m_scrollPos.cy;
            c->SetPos(RECT{begin, y, begin + s.main, y + cross}, false);
        }
        pos = begin + s.main + mainPadAfter + gap;
    }
    // The content runs from start to the end of the last slot's padding, without a trailing gap.
    // For example, three 40-pixel rows with gap 5 give 130; in a 100-pixel viewport the range
    // becomes 30.
    int content = slots.empty() ? 0 : pos - gap - start;
    SIZE range = vertical ? SIZE{0, content - innerMain} : SIZE{content - innerMain, 0};
    SIZE before = m_scrollPos;
    // The second layout cannot recurse again: sizes do not depend on the scroll position, so the
    // content is the same and the position is already in range.
    SetScrollRange(range);
    // A shrinking range moved the position: place the children again.
    if (!(before == m_scrollPos)) LayoutLinear(rc, vertical);
}

void CContainerUI::DoEvent(TEventUI& event)
{
    // A container with nothing to scroll lets the wheel go to the base class, which passes it to
    // the parent, so an outer scrolled body still scrolls. Any wParam other than SB_LINEUP scrolls
    // down.
    if (event.Type == UIEVENT_SCROLLWHEEL && m_vScroll && m_scrollRange.cy > 0) {
        if (static_cast<int>(event.wParam) == SB_LINEUP) LineUp();
        else LineDown();
        return;
    }
    CControlUI::DoEvent(event);
}

bool CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) { return PaintItems(hDC, rcPaint, 0, GetCount()); }

bool CContainerUI::PaintItems(HDC hDC, const RECT& rcPaint, int first, int end)
{
    const CDuiRect visible = CDuiRect(m_rcItem).Intersect(rcPaint);
    if (visible.IsEmpty()) return true;
    CRenderClip clip(hDC, visible);
    // The container's own background goes under its children.
    CControlUI::DoPaint(hDC, visible);
    // Children scrolled partly out of the inner rectangle must not draw over the inset or
    // over what lies around the container; float children may lie over the inset.
    const CDuiRect inner = CDuiRect(InnerRect(m_rcItem)).Intersect(visible);
    // The inner clip is made lazily at the first plain child that needs painting, dropped for a
    // float child, and made again for the next plain one.
    std::optional<CRenderClip> innerClip;
    // The first index is floored at 0 and the end index is capped at the count.
    for (int i = std::max(0, first); i < end && i < GetCount(); ++i) {
        CControlUI* item = m_items[static_cast<std::size_t>(i)];
        if (!item->IsVisible()) continue;
        const CDuiRect& area = item->IsFloat() ? visible : inner;
        if (CDuiRect(item->GetPos()).Intersect(area).IsEmpty()) continue;
        // A clip only narrows: a float child after plain ones drops the inner clip first.
        if (item->IsFloat()) innerClip.reset();
        else if (!innerClip) innerClip.emplace(hDC, inner);
        // A child that returns false stops the painting of the rest, and the false is passed up.
        if (!item->DoPaint(hDC, area)) return false;
    }
    return true;
}

void CContainerUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    // Unknown names go to the base class; "vscrollbar" and "hscrollbar" each keep the other axis
    // as it is.
    if (name == L"inset") SetInset(ParseRect(value));
    else if (name == L"childpadding") SetChildPadding(ParseInt(value));
    else if (name == L"mousechild") m_mouseChildEnabled = ParseBool(value);
    else if (name == L"vscrollbar") EnableScrollBar(ParseBool(value), m_hScroll);
    else if (name == L"hscrollbar") EnableScrollBar(m_vScroll, ParseBool(value));
    else if (name == L"autodestroy") m_autoDestroy = ParseBool(value);
    else CControlUI::SetAttribute(name, value);
}

CControlUI* CContainerUI::FindControlAt(POINT pt)
{
    // Children are hit only inside the container's own rectangle, float ones included.
    if (!IsVisible() || !CDuiRect(m_rcItem).Contains(pt)) return nullptr;
    if (m_mouseChildEnabled) {
        // Float children lie above the others; later children above earlier ones.
        for (int pass = 0; pass < 2; ++pass) {
            for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
                if ((*it)->IsFloat() != (pass == 0)) continue;
                if (CControlUI* hit = (*it)->FindControlAt(pt)) return hit;
            }
        }
    }
    // With mousechild off, or when no child is hit, the container itself takes the point if it is
    // mouse-enabled.
    return m_mouseEnabled ? this : nullptr;
}

void CContainerUI::ForEachControl(const std::function<void(CControlUI*)>& fn)
{
    // The order is parents first: this container, then each child's subtree in list order.
    fn(this);
    // Handlers may change the tree while it is walked: walk a copy.
    std::vector<CControlUI*> items = m_items;
    for (CControlUI* item : items) item->ForEachControl(fn);
}

CControlUI* CContainerUI::FindNamed(const CDuiString& name)
{
    // Nothing runs during the search that could change the tree: no copy of the children.
    if (GetName() == name) return this;
    // Unlike FindSubControl, this also matches the container itself and fetches nothing.
    for (CControlUI* item : m_items)
        if (CControlUI* found = item->FindNamed(name)) return found;
    return nullptr;
}

}  // namespace DuiLib
