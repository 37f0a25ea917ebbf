/*
 * Picks one of four fixed scales from the main monitor's DPI and applies it to every window,
 * through a paint manager made only to reach the DPI object.
 */
#include "app/dpi_scale.h"

#include "foundation/diagnostics/log.h"
#include "platform/duilib/core/paint_manager.h"

DpiChoice ChooseDpiScale(int monitorDpi)
{
    if (monitorDpi >= 192) return {1, 192};
    if (monitorDpi >= 144) return {1, 144};
    if (monitorDpi >= 120) return {1, 120};
    return {0, 96};
}

void SetProcessDpiScale()
{
    DuiLib::CPaintManagerUI probe;
    DuiLib::CDPI* dpiObject = probe.GetDPIObj();
    if (dpiObject == nullptr) return;
    const int dpi = DuiLib::CDPI::GetMainMonitorDPI();
    DebugTrace(L"sys DPI is %d\n", dpi);
    const DpiChoice choice = ChooseDpiScale(dpi);
    dpiObject->SetAwareness(choice.awareness);
    // Passed as a percentage: 144 DPI gives 144 * 100 / 96 = 150, and 96 gives 100.
    DuiLib::CPaintManagerUI::SetAllDPI(choice.dpi * 100 / 96);
}
