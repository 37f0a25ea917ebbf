// CEditUI: the model of a one-line text input. The text changes through SetText (no
// notification) or through user edits (typed characters, backspace, or a whole new text
// from the native entry of the display backend), which honour readonly and the maxchar
// limit (UTF-16 units) and send "textchanged". Enter sends "return".
#pragma once

#include "platform/duilib/controls/label.h"

namespace DuiLib {

// What a password edit shows for each character.
constexpr wchar_t kPasswordChar = L'\u25CF';

class CEditUI : public CLabelUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;

    int GetMaxChar() const { return m_maxChar; }
    void SetMaxChar(int maxChar) { m_maxChar = maxChar; }
    bool IsReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool IsPasswordMode() const { return m_password; }
    void SetPasswordMode(bool password) { m_password = password; Invalidate(); }
    CDuiString GetTipValue() const { return m_tipValue; }
    void SetTipValue(const CDuiString& tip) { m_tipValue = tip; Invalidate(); }

    // A user edit: the new text, cut to the limit; false when nothing changed.
    bool ReplaceTextByUser(const CDuiString& text);

    void DoEvent(TEventUI& event) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

private:
    int m_maxChar = 255;
    bool m_readOnly = false;
    bool m_password = false;
    CDuiString m_tipValue;
};

}  // namespace DuiLib
