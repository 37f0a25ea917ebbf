/*
 * Holds one control's own state: names, texts, flags, 96-dpi sizes and the laid-out rectangle.
 * Changes are reported to the paint manager: repaints through Invalidate and relayouts through
 * NeedUpdate or NeedParentUpdate. Visibility is two flags combined with AND, and focus is dropped
 * when the control is hidden. Mouse and wheel events go up to the parent. Attribute strings are
 * parsed into Set* calls. Without a manager, Scale returns values unchanged, and Invalidate and
 * NeedUpdate touch only local state.
 */
#include "platform/duilib/controls/control.h"

#include <cwctype>

#include "platform/duilib/controls/attribute_values.h"
#include "platform/duilib/core/display_backend.h"
#include "platform/duilib/core/paint_manager.h"

namespace DuiLib {

CControlUI::CControlUI() = default;

CControlUI::~CControlUI()
{
    // A control detached by its container has a null manager here, so it is not reaped twice.
    if (m_pManager != nullptr) m_pManager->ReapObjects(this);
}

const CDuiString& CControlUI::GetName() const { return m_name; }

void CControlUI::SetName(const CDuiString& name) { m_name = name; }

const wchar_t* CControlUI::GetClass() const { return L"ControlUI"; }

void* CControlUI::GetInterface(const CDuiString& name)
{
    return name == L"Control" ? this : nullptr;
}

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    m_pManager = manager;
    m_pParent = parent;
    if (init && manager != nullptr) manager->InitControls(this, parent);
}

CDuiString CControlUI::GetText() const { return m_text; }

void CControlUI::SetText(const CDuiString& text)
{
    // Setting the same text again does not repaint.
    if (m_text == text) return;
    m_text = text;
    Invalidate();
}

bool CControlUI::IsVisible() const { return m_visible && m_internVisible; }

void CControlUI::SetVisible(bool visible)
{
    if (m_visible == visible) return;
    // Only a change of the combined visibility asks for relayout: hiding a control whose parent
    // already hides it changes nothing there, though its focus is still dropped.
    bool wasVisible = IsVisible();
    m_visible = visible;
    if (m_focused && !visible && m_pManager != nullptr) m_pManager->SetFocus(nullptr);
    if (wasVisible != IsVisible()) NeedParentUpdate();
}

void CControlUI::SetInternVisible(bool visible)
{
    m_internVisible = visible;
    if (!visible && m_focused && m_pManager != nullptr) m_pManager->SetFocus(nullptr);
}

bool CControlUI::IsEnabled() const { return m_enabled; }

void CControlUI::SetEnabled(bool enabled)
{
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    Invalidate();
}

void CControlUI::SetFocus()
{
    if (m_pManager != nullptr) m_pManager->SetFocus(this);
}

void CControlUI::SetFixedWidth(int cx)
{
    // Negative sizes are ignored; 0 is allowed and means "stretch" in EstimateSize.
    if (cx < 0) return;
    m_fixed.cx = cx;
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy)
{
    if (cy < 0) return;
    m_fixed.cy = cy;
    NeedParentUpdate();
}

void CControlUI::SetActionState(bool active)
{
    m_actionState = active;
    Invalidate();
}

void CControlUI::SetPos(RECT rc, bool needInvalidate)
{
    // An inverted rectangle collapses to zero width or height at its left or top edge.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    m_rcItem = rc;
    // A position counts as a completed layout and clears the update flag.
    m_updateNeeded = false;
    if (needInvalidate) Invalidate();
}

// The available size is ignored; a fixed size of 0 stays 0, which means "stretch".
SIZE CControlUI::EstimateSize(SIZE) { return SIZE{Scale(m_fixed.cx), Scale(m_fixed.cy)}; }

int CControlUI::Scale(int value) const
{
    return m_pManager != nullptr ? m_pManager->GetDPIObj()->Scale(value) : value;
}

void CControlUI::Invalidate()
{
    if (m_pManager != nullptr) m_pManager->Invalidate(m_rcItem);
}

void CControlUI::NeedUpdate()
{
    m_updateNeeded = true;
    if (m_pManager != nullptr) m_pManager->NeedUpdate();
}

void CControlUI::NeedParentUpdate()
{
    // A size change moves the siblings, so the parent lays out again; a control without a parent
    // marks itself.
    if (m_pParent != nullptr) m_pParent->NeedUpdate();
    else NeedUpdate();
}

void CControlUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
        m_focused = true;
        Invalidate();
        break;
    case UIEVENT_KILLFOCUS:
        m_focused = false;
        Invalidate();
        break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_BUTTONUP:
    case UIEVENT_RBUTTONDOWN:
    // Only these events go up to the parent; focus events stay with the control.
    case UIEVENT_SCROLLWHEEL:
        // Plain controls let the container that holds them (a list row, a scrolled body) act.
        if (m_pParent != nullptr) m_pParent->DoEvent(event);
        break;
    default:
        break;
    }
}

bool CControlUI::DoPaint(HDC hDC, const RECT& rcPaint)
{
    // A control outside the paint area, or with no painter or device context, draws nothing but
    // returns true so that its siblings are still painted.
    if (CDuiRect(m_rcItem).Intersect(rcPaint).IsEmpty()) return true;
    if (IControlPainter* painter = GetControlPainter(); painter != nullptr && hDC != nullptr)
        painter->PaintControl(hDC, this);
    return true;
}

void CControlUI::SetFloatPos(const RECT& rc)
{
    m_floatPos = rc;
    // The float rectangle's size becomes the fixed size: "10,20,60,40" gives 50 by 20.
    m_fixed = SIZE{rc.right - rc.left, rc.bottom - rc.top};
    NeedParentUpdate();
}

void CControlUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (name == L"name") SetName(value);
    else if (name == L"text") SetText(value);
    else if (name == L"tooltip") SetToolTip(value);
    else if (name == L"userdata") SetUserData(value);
    else if (name == L"visible") SetVisible(ParseBool(value));
    else if (name == L"enabled") SetEnabled(ParseBool(value));
    else if (name == L"mouse") SetMouseEnabled(ParseBool(value));
    else if (name == L"float") SetFloat(ParseBool(value));
    else if (name == L"pos") SetFloatPos(ParseRect(value));
    else if (name == L"width") SetFixedWidth(ParseInt(value));
    else if (name == L"height") SetFixedHeight(ParseInt(value));
    else if (name == L"minwidth") SetMinWidth(ParseInt(value));
    else if (name == L"minheight") SetMinHeight(ParseInt(value));
    else if (name == L"maxwidth") SetMaxWidth(ParseInt(value));
    else if (name == L"maxheight") SetMaxHeight(ParseInt(value));
    else if (name == L"padding") SetPadding(ParseRect(value));
    else if (name == L"bkimage") SetBkImage(value);
    else if (name == L"bkcolor" || name == L"bkcolor1") SetBkColor(ParseColor(value));
    else if (name == L"bkcolor2") m_bkColor2 = ParseColor(value);
    else if (name == L"bordercolor") SetBorderColor(ParseColor(value));
    else if (name == L"bordersize") {
        RECT rc = ParseRect(value);
        // A value without a comma uses its first number for all four sides.
        if (value.find(L',') == CDuiString::npos) rc = RECT{rc.left, rc.left, rc.left, rc.left};
        SetBorderSize(rc);
    } else if (name == L"borderround") m_borderRound = ParseSize(value);
    // Attributes the library does not know are accepted and ignored.
}

void CControlUI::ApplyAttributeList(const CDuiString& list)
{
    // Each pair is a name, then '=', then a value in single or double quotes; the value ends at
    // the next matching quote. For example, `text="a" width='40'` sets "text" to "a" and "width"
    // to "40". Spaces around '=' are not allowed. The first malformed pair stops the parsing and
    // keeps the pairs already applied.
    std::size_t pos = 0;
    while (pos < list.size()) {
        while (pos < list.size() && std::iswspace(static_cast<wint_t>(list[pos]))) ++pos;
        std::size_t eq = list.find(L'=', pos);
        if (eq == CDuiString::npos || eq + 1 >= list.size()) return;
        CDuiString name = list.substr(pos, eq - pos);
        wchar_t quote = list[eq + 1];
        if (quote != L'"' && quote != L'\'') return;
        std::size_t close = list.find(quote, eq + 2);
        if (close == CDuiString::npos) return;
        SetAttribute(name, list.substr(eq + 2, close - eq - 2));
        pos = close + 1;
    }
}

CControlUI* CControlUI::FindControlAt(POINT pt)
{
    // A hidden or mouse-disabled control is never hit.
    if (!IsVisible() || !m_mouseEnabled) return nullptr;
    return CDuiRect(m_rcItem).Contains(pt) ? this : nullptr;
}

void CControlUI::ForEachControl(const std::function<void(CControlUI*)>& fn) { fn(this); }

CControlUI* CControlUI::FindNamed(const CDuiString& name) { return m_name == name ? this : nullptr; }

}  // namespace DuiLib
