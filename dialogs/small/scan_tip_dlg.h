// CScanTipDlg: asked before a backup of a device that has an earlier backup on this
// computer ("dlg_scantip.xml"): scan that backup or make a new one. Its opener reads the
// result and deletes it.
#pragma once

#include <cstdint>

#include "foundation/ui/my_base_window.h"

class CScanTipDlg : public MyBaseWindow {
public:
    // Result: closed without a choice, "btnScan" (a new backup), "btnView"/"btnView2" (the
    // earlier backup).
    static constexpr std::int32_t kClosed = 0;
    static constexpr std::int32_t kNewBackup = 1;
    static constexpr std::int32_t kEarlierBackup = 2;

    DuiLib::CDuiString GetSkinFile() override { return L"dlg_scantip.xml"; }
    void Notify(DuiLib::TNotifyUI& msg) override;
    // The page's default button has the keyboard.
    void InitWindow(DuiLib::TNotifyUI& msg) override;
    // "btnNext" shows page 1 of "tabMain"; the others set the result and close.
    void OnClick(DuiLib::TNotifyUI& msg) override;
    // Enter presses the focused button, else the shown page's default: the earlier backup
    // ("btnView", "btnView2"), which makes no new backup. Escape closes without a choice.
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

    std::int32_t GetResult() const { return m_result; }

private:
    // The shown page's default button; null when it is not there.
    DuiLib::CButtonUI* DefaultButton();

    std::int32_t m_result = kClosed;
};

// Asks the question over the owner; shown holds its window while it is open, so that the
// owner can close it (a WM_CLOSE answers kClosed). The answer.
std::int32_t AskScanTip(HWND owner, HWND& shown);
