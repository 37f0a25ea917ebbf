// CWelcomeDlg: the splash shown while the program starts ("dlg_welcome.xml"). It closes by
// itself after one to three seconds, or by "btnClose"; Esc does not close it. Deletes
// itself when its window goes.
#pragma once

#include <functional>

#include "foundation/ui/my_base_window.h"

class CWelcomeDlg : public MyBaseWindow {
public:
    static constexpr DuiLib::UINT_PTR kCloseTimer = 355;

    // random gives the extra milliseconds (taken modulo 2000); the C library's rand by
    // default.
    explicit CWelcomeDlg(std::function<int()> random = nullptr);

    DuiLib::CDuiString GetSkinFile() override { return L"dlg_welcome.xml"; }
    // Starts the closing timer and the wave animations.
    void InitWindow(DuiLib::TNotifyUI& msg) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    // Esc is swallowed; Enter and the other keys are not handled.
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

    // The timer's interval: 1000 ms plus the random part.
    static unsigned CloseDelayMs(int random);

protected:
    LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    std::function<int()> m_random;
};

// The splash without owner, run until it closes.
void ShowWelcomeSplash();
