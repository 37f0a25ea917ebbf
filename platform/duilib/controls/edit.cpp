/*
 * Models a one-line edit on top of the label. User input reaches DoEvent as typed characters,
 * Backspace and Enter. Every change the user makes goes through ReplaceTextByUser, which refuses
 * edits while the control is read-only or disabled. It then cuts the text to the maxchar limit,
 * counted in UTF-16 units, and sends "textchanged" only when the text really changed. Enter only
 * sends "return".
 */
#include "platform/duilib/controls/edit.h"

#include "platform/text/utf.h"
#include "platform/duilib/controls/attribute_values.h"
#include "platform/duilib/core/paint_manager.h"

namespace DuiLib {

namespace {

// The longest prefix that fits in maxUnits UTF-16 code units.
CDuiString CutToUtf16Units(const CDuiString& text, int maxUnits)
{
    // Adds one character at a time and stops at the first that would pass the limit, so with
    // maxUnits 3, "abcd" gives "abc".
    std::size_t units = 0, i = 0;
    for (; i < text.size(); ++i) {
        std::size_t next = units + Utf16Length(std::wstring_view(&text[i], 1));
        if (next > static_cast<std::size_t>(maxUnits)) break;
        units = next;
    }
    return text.substr(0, i);
}

}  // namespace

const wchar_t* CEditUI::GetClass() const { return L"EditUI"; }

void* CEditUI::GetInterface(const CDuiString& name)
{
    return name == L"Edit" ? this : CLabelUI::GetInterface(name);
}

bool CEditUI::ReplaceTextByUser(const CDuiString& text)
{
    // A read-only or disabled edit changes nothing and reports false.
    if (m_readOnly || !IsEnabled()) return false;
    // A limit of zero or less means no limit.
    CDuiString cut = m_maxChar > 0 ? CutToUtf16Units(text, m_maxChar) : text;
    // The comparison comes after cutting, so a keystroke at the limit yields the same text and
    // sends no notification.
    if (cut == m_text) return false;
    SetText(cut);
    if (m_pManager != nullptr) m_pManager->SendNotify(this, L"textchanged");
    return true;
}

void CEditUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_CHAR:
        // Control characters arrive as key-downs.
        if (event.chKey >= 0x20 && event.chKey != 0x7F) ReplaceTextByUser(m_text + event.chKey);
        return;
    case UIEVENT_KEYDOWN:
        // Backspace drops the last code unit of the text. There is no caret, so typing and
        // deleting both happen at the end.
        if (event.wParam == VK_BACK && !m_text.empty()) ReplaceTextByUser(m_text.substr(0, m_text.size() - 1));
        else if (event.wParam == VK_RETURN && m_pManager != nullptr) m_pManager->SendNotify(this, L"return");
        return;
    default:
        CLabelUI::DoEvent(event);
    }
}

void CEditUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    // An unparseable maxchar falls back to 255.
    if (name == L"maxchar") SetMaxChar(ParseInt(value, 255));
    else if (name == L"readonly") SetReadOnly(ParseBool(value));
    else if (name == L"password") SetPasswordMode(ParseBool(value));
    else if (name == L"tipvalue") SetTipValue(value);
    else CLabelUI::SetAttribute(name, value);
}

}  // namespace DuiLib
