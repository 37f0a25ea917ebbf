// CMessageDlg: the program's skinned message box ("dlg_message.xml"): a caption, a text,
// one logo by the flags, and one button (answers 6) or yes and no (6 and 7). The download
// mode and the "don't ask again" check box serve two callers.
#pragma once

#include <string>

#include "foundation/ui/my_base_window.h"

namespace DuiLib {
class CButtonUI;
class CLabelUI;
}

// The message-box flag values the program passes.
constexpr int kMessageYesNo = 0x04;
constexpr int kMessageError = 0x10;
constexpr int kMessageWarning = 0x20;
constexpr int kMessageInformation = 0x40;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

class CMessageDlg : public MyBaseWindow {
public:
    CMessageDlg(std::wstring text, std::wstring caption, int flags, bool showHtml);

    DuiLib::CDuiString GetSkinFile() override { return L"dlg_message.xml"; }
    void InitWindow(DuiLib::TNotifyUI& msg) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    // Enter presses the focused button, or the default one (see DefaultButton) when no button
    // has the focus; Escape closes the box with the answer no.
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

    // "btnDownload" and "btnNoDownload" instead of yes and no; download answers yes (the
    // caller gets the software).
    void SetShowDownload(bool show) { m_showDownload = show; }
    // Also while shown; a hidden box is unticked.
    void SetShowNoShowAgain(bool show);
    // "btnClose" (no) instead of yes as the default: Enter answers no, and it is drawn as
    // the main button.
    void SetDefaultNo(bool defaultNo) { m_defaultNo = defaultNo; }
    // The text and the logo of the flags, also while shown.
    void SetMessage(std::wstring text, int flags);
    int GetResult() const { return m_result; }
    // The state of "optNoShowAgain" when the window went away.
    bool IsNoShowAgainChecked() const { return m_noShowAgainChecked; }

private:
    void ShowControl(const wchar_t* name, bool show);
    // Makes the box taller by what its wrapped text needs beyond the skin's room for it (up
    // to the work area): a long notice is read whole, not cut.
    void GrowToText(DuiLib::CLabelUI& context);
    // The control's text from section "UI" of the language file, when the key has one.
    void SetLangText(const wchar_t* name, const wchar_t* key);
    // The text and the one logo of m_flags on the controls.
    void ShowMessage();
    // Swaps the looks of the yes and no buttons.
    void SwapButtonLooks();
    // The button drawn as the main one, which has the focus when the box opens: "btnDownload"
    // in the download mode, else "btnClose" when no is the default, else "btnYes".
    DuiLib::CButtonUI* DefaultButton();

    int m_result = kAnswerNo;
    std::wstring m_text;
    std::wstring m_caption;
    int m_flags;
    bool m_showHtml;
    bool m_showDownload = false;
    bool m_showNoShowAgain = false;
    bool m_noShowAgainChecked = false;
    bool m_defaultNo = false;
};
