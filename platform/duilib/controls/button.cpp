/*
 * Implements button, option and check box behaviour on top of CLabelUI. DoEvent turns mouse and
 * key events into hot and pushed state, and calls Activate on a full click; Activate sends "click"
 * through the paint manager. COptionUI overrides Activate to change its selection afterwards, and
 * its Selected clears the other options of its group through the manager's option-group lists.
 * CCheckBoxUI ends the partial state before any selection change. The drawn colours are chosen by
 * state, falling back down the class chain when a colour is unset.
 */
#include "platform/duilib/controls/button.h"

#include "platform/duilib/controls/attribute_values.h"
#include "platform/duilib/core/paint_manager.h"

namespace DuiLib {

namespace {
constexpr wchar_t kSpace = L' ';
}

const wchar_t* CButtonUI::GetClass() const { return L"ButtonUI"; }

void* CButtonUI::GetInterface(const CDuiString& name)
{
    return name == L"Button" ? this : CLabelUI::GetInterface(name);
}

bool CButtonUI::Activate()
{
    // A hidden or disabled button, or one not yet in a window, sends nothing and returns false, so
    // subclasses skip their own action too.
    if (!IsVisible() || !IsEnabled() || m_pManager == nullptr) return false;
    m_pManager->SendNotify(this, L"click");
    return true;
}

void CButtonUI::SetEnabled(bool enabled)
{
    CLabelUI::SetEnabled(enabled);
    // Clears hover and press state, so a button disabled under the mouse stops drawing them. A
    // later button-up then finds m_pushed false and does not activate.
    if (!enabled) m_hot = m_pushed = false;
}

void CButtonUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        if (IsEnabled()) m_pushed = true, Invalidate();
        return;
    case UIEVENT_BUTTONUP:
        if (!m_pushed) return;
        m_pushed = false;
        Invalidate();
        // Activates only when released inside the button: pressing on it and releasing outside
        // cancels the click.
        if (CDuiRect(m_rcItem).Contains(event.ptMouse)) Activate();
        return;
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) m_hot = true, Invalidate();
        return;
    case UIEVENT_MOUSELEAVE:
        m_hot = false;
        Invalidate();
        return;
    case UIEVENT_CANCELMODE:
        m_pushed = false;
        Invalidate();
        return;
    case UIEVENT_KEYDOWN:
        // Space, matched by character, or Enter, matched by virtual key, activates just as a click
        // does.
        if (event.chKey == kSpace || event.wParam == VK_RETURN) Activate();
        return;
    default:
        CLabelUI::DoEvent(event);
    }
}

// A hot background of 0 counts as unset, so the normal background shows instead.
std::uint32_t CButtonUI::GetDrawnBkColor() const { return m_hot && m_hotBkColor != 0 ? m_hotBkColor : GetBkColor(); }

std::uint32_t CButtonUI::GetDrawnTextColor() const
{
    // Only a hot text colour with non-zero alpha counts as set, and a disabled button keeps the
    // label's colour.
    return IsEnabled() && m_hot && (m_hotTextColor >> 24) != 0 ? m_hotTextColor : CLabelUI::GetDrawnTextColor();
}

void CButtonUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (name == L"normalimage") SetNormalImage(value);
    else if (name == L"hotimage") SetHotImage(value);
    else if (name == L"pushedimage") SetPushedImage(value);
    else if (name == L"disabledimage") SetDisabledImage(value);
    else if (name == L"focusedimage") m_focusedImage = value;
    else if (name == L"hottextcolor") m_hotTextColor = ParseColor(value);
    else if (name == L"hotbkcolor") m_hotBkColor = ParseColor(value);
    else CLabelUI::SetAttribute(name, value);
}

const wchar_t* COptionUI::GetClass() const { return L"OptionUI"; }

void* COptionUI::GetInterface(const CDuiString& name)
{
    return name == L"Option" ? this : CButtonUI::GetInterface(name);
}

void COptionUI::Selected(bool selected, bool triggerEvent)
{
    // An unchanged state means no repaint and no notification. This also ends the recursion when
    // the other options of the group are deselected.
    if (m_selected == selected) return;
    m_selected = selected;
    Invalidate();
    if (m_pManager == nullptr) return;
    if (selected && !m_group.empty()) {
        if (const std::vector<CControlUI*>* members = m_pManager->GetOptionGroup(m_group)) {
            // Iterates a copy, so the loop does not depend on the manager's list staying unchanged
            // while the other options' Selected calls and their notifications run.
            std::vector<CControlUI*> others = *members;
            for (CControlUI* other : others) {
                auto* option = static_cast<COptionUI*>(other->GetInterface(L"Option"));
                // Group members that are not options are skipped. Each other option that changes
                // sends its own "selectchanged" before this one does.
                if (option != nullptr && option != this) option->Selected(false, triggerEvent);
            }
        }
    }
    if (triggerEvent && m_pManager != nullptr) m_pManager->SendNotify(this, L"selectchanged");
}

void COptionUI::SetGroup(const CDuiString& group)
{
    if (group == m_group) return;
    // Leaves the old group's list before joining the new one, so the option is registered in at
    // most one group at a time.
    if (m_pManager != nullptr && !m_group.empty()) m_pManager->RemoveOptionGroup(m_group, this);
    m_group = group;
    if (m_pManager != nullptr && !m_group.empty()) m_pManager->AddOptionGroup(m_group, this);
}

bool COptionUI::Activate()
{
    if (!CButtonUI::Activate()) return false;
    // An option of a group stays selected when clicked again; a lone one toggles.
    Selected(m_group.empty() ? !m_selected : true);
    return true;
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    CButtonUI::SetManager(manager, parent, init);
    // Group lists live in the manager, so a group set before the option had a manager is
    // registered here.
    if (manager != nullptr && !m_group.empty()) manager->AddOptionGroup(m_group, this);
}

std::uint32_t COptionUI::GetDrawnBkColor() const
{
    // The selected colour takes precedence over the hot one, and 0 means unset.
    return m_selected && m_selectedBkColor != 0 ? m_selectedBkColor : CButtonUI::GetDrawnBkColor();
}

std::uint32_t COptionUI::GetDrawnTextColor() const
{
    bool selected = IsEnabled() && m_selected && (m_selectedTextColor >> 24) != 0;
    return selected ? m_selectedTextColor : CButtonUI::GetDrawnTextColor();
}

void COptionUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (name == L"group") SetGroup(value);
    else if (name == L"selected") Selected(ParseBool(value), false);
    else if (name == L"selectedimage") m_selectedImage = value;
    else if (name == L"selectedhotimage") m_selectedHotImage = value;
    else if (name == L"selectedtextcolor") m_selectedTextColor = ParseColor(value);
    else if (name == L"selectedbkcolor") m_selectedBkColor = ParseColor(value);
    else CButtonUI::SetAttribute(name, value);
}

const wchar_t* CCheckBoxUI::GetClass() const { return L"CheckBoxUI"; }

void* CCheckBoxUI::GetInterface(const CDuiString& name)
{
    return name == L"CheckBox" ? this : COptionUI::GetInterface(name);
}

void CCheckBoxUI::Selected(bool selected, bool triggerEvent)
{
    // Runs before the early return in COptionUI::Selected. So Selected(false) on an unticked
    // partial box still ends the partial state, even though no "selectchanged" follows.
    SetPartial(false);
    COptionUI::Selected(selected, triggerEvent);
}

void CCheckBoxUI::SetPartial(bool partial)
{
    if (m_partial == partial) return;
    m_partial = partial;
    Invalidate();
}

void CCheckBoxUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (name == L"partialimage") m_partialImage = value;
    else COptionUI::SetAttribute(name, value);
}

}  // namespace DuiLib
