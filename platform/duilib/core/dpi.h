// CDPI: a window's DPI factor. Skin values are 96-dpi; Scale() turns them into window
// pixels for the factors 100, 125, 150 and 200 percent (MulDiv rounding).
#pragma once

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

class CDPI {
public:
    // 96, 120, 144 or 192.
    int GetDPI() const { return m_scale * 96 / 100; }
    // 100, 125, 150 or 200.
    int GetScale() const { return m_scale; }
    // Any other percentage is taken to the nearest supported one.
    void SetScale(int percent);
    void SetDPI(int dpi) { SetScale(dpi * 100 / 96); }
    int Scale(int value) const;
    RECT Scale(RECT rc) const;
    SIZE Scale(SIZE sz) const;
    int ScaleBack(int value) const;
    RECT ScaleBack(RECT rc) const;
    // The main monitor's resolution in logical pixels: 96 headless; the display backend
    // reports the display's (without the toolkit's own integer scale, which the toolkit
    // applies by itself).
    static int GetMainMonitorDPI();
    static void SetMainMonitorDPI(int dpi);
    // The process's DPI awareness as the program chose it (0 unaware, 1 system-aware).
    int GetAwareness() const { return m_awareness; }
    void SetAwareness(int awareness) { m_awareness = awareness; }

private:
    int m_scale = 100;
    int m_awareness = 0;
};

// Rounded value * numerator / denominator (0 when the denominator is 0).
int MulDiv(int value, int numerator, int denominator);

}  // namespace DuiLib
