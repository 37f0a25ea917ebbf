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
    // "btnNext" shows page 1 of "tabMain"; the others set the result and close.
    void OnClick(DuiLib::TNotifyUI& msg) override;

    std::int32_t GetResult() const { return m_result; }

private:
    std::int32_t m_result = kClosed;
};

// Asks the question over the owner; shown holds its window while it is open, so that the
// owner can close it (a WM_CLOSE answers kClosed). The answer.
std::int32_t AskScanTip(HWND owner, HWND& shown);
