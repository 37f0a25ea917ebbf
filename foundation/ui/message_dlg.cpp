/*
 * Implements the skinned message box. The constructor and the setters fix its mode before the
 * window exists; InitWindow then fills the skin's controls with language texts, the caption, the
 * message and logo, the visible buttons and the default one. A button click sets m_result before
 * the window closes. Notify copies the check box state into a member so that it can still be read
 * after the window is gone. SetMessage and SetShowNoShowAgain also update a box that is already
 * shown, and Enter goes to the button that DefaultButton picks.
 */
#include "foundation/ui/message_dlg.h"

#include <algorithm>
#include <string_view>

#include "foundation/language/language_text.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/container.h"
#include "platform/duilib/controls/label.h"

using namespace DuiLib;

CMessageDlg::CMessageDlg(std::wstring text, std::wstring caption, int flags, bool showHtml)
    : m_text(std::move(text)), m_caption(std::move(caption)), m_flags(flags), m_showHtml(showHtml)
{
}

void CMessageDlg::ShowControl(const wchar_t* name, bool show)
{
    // A control the skin lacks is skipped.
    if (CControlUI* control = m_pm.FindControl(name)) control->SetVisible(show);
}

void CMessageDlg::SetLangText(const wchar_t* name, const wchar_t* key)
{
    std::wstring text = LoadLangString(key, L"UI");
    // An empty language text leaves the skin's own text in place.
    if (!text.empty()) SetDlgItemTextW(name, text);
}

void CMessageDlg::InitWindow(TNotifyUI&)
{
    // The box's fixed texts in the UI language; the skin's own stand where one is missing.
    SetLangText(L"btnYes", L"MsgBoxYes");
    SetLangText(L"btnClose", L"MsgBoxNo");
    SetLangText(L"btnDownload", L"MsgBoxDownload");
    SetLangText(L"btnNoDownload", L"MsgBoxNotNow");
    SetLangText(L"btnTutorial", L"MsgBoxTutorial");
    SetLangText(L"optNoShowAgain", L"MsgBoxNoShowAgain");
    if (CControlUI* caption = m_pm.FindControl(L"caption")) caption->SetText(m_caption);
    ShowMessage();
    CControlUI* yes = m_pm.FindControl(L"btnYes");
    CControlUI* close = m_pm.FindControl(L"btnClose");
    // Without the yes/no flag only one button stays, moved to the no button's place and relabelled
    // OK. If either button is missing from the skin, nothing changes.
    if (yes != nullptr && close != nullptr && (m_flags & kMessageYesNo) == 0) {
        // One button, where the "no" button sits, which acknowledges rather than answers.
        close->SetVisible(false);
        yes->SetFloatPos(close->GetFloatPos());
        SetLangText(L"btnYes", L"MsgBoxOK");
    }
    // The tutorial button is always hidden. Download mode replaces yes and no with its own pair,
    // even when the flags ask a question.
    ShowControl(L"btnDownload", m_showDownload);
    ShowControl(L"btnTutorial", false);
    if (m_showDownload) {
        ShowControl(L"btnNoDownload", true);
        ShowControl(L"btnYes", false);
        ShowControl(L"btnClose", false);
    }
    ShowControl(L"optNoShowAgain", m_showNoShowAgain);
    // The looks are swapped only when no is the default and its button is shown, so a one-button
    // or download box keeps the yes look.
    if (m_defaultNo && close != nullptr && close->IsVisible()) SwapButtonLooks();
    // The focus goes to the same button that Enter would press.
    if (CButtonUI* button = DefaultButton()) button->SetFocus();
}

CButtonUI* CMessageDlg::DefaultButton()
{
    // Download mode wins over defaultNo. A hidden or disabled pick yields null; for example,
    // defaultNo on a one-button box finds btnClose hidden.
    const wchar_t* name = m_showDownload ? L"btnDownload" : m_defaultNo ? L"btnClose" : L"btnYes";
    auto* button = dynamic_cast<CButtonUI*>(m_pm.FindControl(name));
    return button != nullptr && button->IsVisible() && button->IsEnabled() ? button : nullptr;
}

LRESULT CMessageDlg::ResponseDefaultKeyEvent(WPARAM wParam)
{
    // Only Enter is handled here. Other keys, Escape among them, go to the base window.
    if (wParam != VK_RETURN) return MyBaseWindow::ResponseDefaultKeyEvent(wParam);
    return PressOnEnter(DefaultButton());
}

void CMessageDlg::SetShowNoShowAgain(bool show)
{
    // The flag is stored first so that InitWindow applies it when the control cannot be found yet.
    m_showNoShowAgain = show;
    auto* option = dynamic_cast<COptionUI*>(m_pm.FindControl(L"optNoShowAgain"));
    if (option == nullptr) return;
    option->SetVisible(show);
    if (!show && option->IsSelected()) option->Selected(false);
    // This is cleared so that a box withdrawn while ticked is not reported by
    // IsNoShowAgainChecked.
    if (!show) m_noShowAgainChecked = false;
}

void CMessageDlg::SetMessage(std::wstring text, int flags)
{
    m_text = std::move(text);
    m_flags = flags;
    ShowMessage();
}

void CMessageDlg::ShowMessage()
{
    if (auto* context = dynamic_cast<CLabelUI*>(m_pm.FindControl(L"context"))) {
        context->SetShowHtml(m_showHtml);
        context->SetText(m_text);
        // Only plain text is measured; HTML text keeps the skin's size.
        if (!m_showHtml) GrowToText(*context);
    }
    const wchar_t* logo = L"infoLogo";
    // Information wins over error, and error wins over warning; with none of them set the info
    // logo shows. So 0x50 shows info and 0x14 shows error.
    if ((m_flags & kMessageInformation) != 0) logo = L"infoLogo";
    else if ((m_flags & kMessageError) != 0) logo = L"errorLogo";
    else if ((m_flags & kMessageWarning) != 0) logo = L"warnLogo";
    // Exactly one logo is left visible, matched by text rather than by pointer.
    for (const wchar_t* each : {L"infoLogo", L"errorLogo", L"warnLogo"}) ShowControl(each, each == std::wstring_view(logo));
}

void CMessageDlg::SwapButtonLooks()
{
    // The buttons are cast to CLabelUI, which carries the text and background colours that the
    // swap exchanges.
    auto* yes = dynamic_cast<CLabelUI*>(m_pm.FindControl(L"btnYes"));
    auto* no = dynamic_cast<CLabelUI*>(m_pm.FindControl(L"btnClose"));
    if (yes == nullptr || no == nullptr) return;
    const std::uint32_t yesText = yes->GetTextColor();
    const std::uint32_t yesBack = yes->GetBkColor();
    yes->SetTextColor(no->GetTextColor());
    yes->SetBkColor(no->GetBkColor());
    no->SetTextColor(yesText);
    no->SetBkColor(yesBack);
}

void CMessageDlg::GrowToText(CLabelUI& context)
{
    // The text's room in the skin's size (unscaled): its row's width less its inset, the
    // fixed widths beside it and the padding between them; the frame's height less the
    // fixed heights above and below the row and the row's inset.
    auto* row = dynamic_cast<CContainerUI*>(context.GetParent());
    auto* frame = row != nullptr ? dynamic_cast<CContainerUI*>(row->GetParent()) : nullptr;
    if (frame == nullptr) return;
    const SIZE init = m_pm.GetInitSize();
    const RECT rowInset = row->GetInset();
    // For example, a 420-wide row with insets of 20 on each side, three children padded by 10 and
    // two fixed 48-wide neighbours leaves 420-40-20-96 = 264.
    int width = init.cx - rowInset.left - rowInset.right - row->GetChildPadding() * (row->GetCount() - 1);
    for (int i = 0; i < row->GetCount(); ++i) {
        if (row->GetItemAt(i) != &context) width -= row->GetItemAt(i)->GetFixedWidth();
    }
    int room = init.cy - rowInset.top - rowInset.bottom;
    for (int i = 0; i < frame->GetCount(); ++i) {
        if (frame->GetItemAt(i) != row) room -= frame->GetItemAt(i)->GetFixedHeight();
    }
    // A skin whose fixed parts leave no width or height is left at its size.
    if (width <= 0 || room <= 0) return;
    const CDPI& dpi = *m_pm.GetDPIObj();
    const int scale = std::max(dpi.GetScale(), 1);
    const SIZE needed = m_pm.GetTextMeasurer().MeasureWrappedText(
        m_text, *m_pm.GetFont(context.GetFont()), dpi.Scale(width), scale);
    // The measured height is in scaled pixels. Multiplying by 100 and dividing by the scale,
    // rounded up, turns it back into skin units: at scale 150 a 301-pixel text needs 201, and with
    // a room of 120 the box grows by 81.
    const int extra = (needed.cy * 100 + scale - 1) / scale - room;
    if (extra <= 0) return;
    const RECT area = GetWorkArea();
    // The grown height is scaled and capped at the work area, but it never falls below the skin's
    // own scaled height. The width stays the skin's, and SWP_NOMOVE keeps the position.
    const int height = std::min(dpi.Scale(init.cy + extra), static_cast<int>(area.bottom - area.top));
    SetWindowPos(0, 0, dpi.Scale(init.cx), std::max(height, dpi.Scale(init.cy)), SWP_NOMOVE | SWP_NOZORDER);
}

void CMessageDlg::Notify(TNotifyUI& msg)
{
    // Base handling runs first, before a click may close the box.
    MyBaseWindow::Notify(msg);
    // The check box's selection is copied into a member so that IsNoShowAgainChecked still works
    // after the window is destroyed.
    if (msg.sType == L"click") OnClick(msg);
    else if (msg.sType == L"selectchanged" && msg.pSender != nullptr && msg.pSender->GetName() == L"optNoShowAgain")
        m_noShowAgainChecked = static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option"))->IsSelected();
}

void CMessageDlg::OnClick(TNotifyUI& msg)
{
    CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    // m_result starts as no, so any close that does not come through these buttons answers no.
    if (name == L"btnClose" || name == L"btnNoDownload") m_result = kAnswerNo;
    else if (name == L"btnYes" || name == L"btnDownload") m_result = kAnswerYes;
    else return;
    Close(1);
}
