/*
 * Keeps one window's scale factor snapped to 100, 125, 150 or 200 percent and converts between
 * skin pixels and window pixels through MulDiv, which rounds half away from zero in both
 * directions. It also holds a process-wide main-monitor DPI.
 */
#include "platform/duilib/core/dpi.h"

#include <cstdlib>

namespace DuiLib {

int MulDiv(int value, int numerator, int denominator)
{
    if (denominator == 0) return 0;
    // The product is taken in 64 bits, so value * numerator cannot overflow an int. Example:
    // MulDiv(3, 125, 100) gives product 375 and half 50, so (375 + 50) / 100 = 4. MulDiv(-3, 125,
    // 100) takes the same path on the absolute value and gives -4.
    long long product = static_cast<long long>(value) * numerator;
    long long half = std::llabs(static_cast<long long>(denominator)) / 2;
    bool negative = (product < 0) != (denominator < 0);
    long long q = (std::llabs(product) + half) / std::llabs(static_cast<long long>(denominator));
    return static_cast<int>(negative ? -q : q);
}

void CDPI::SetScale(int percent)
{
    static constexpr int kScales[] = {100, 125, 150, 200};
    int best = kScales[0];
    // A tie keeps the earlier factor because the test is strict. For example, 175 is 25 from both
    // 150 and 200, so the result is 150.
    for (int s : kScales)
        if (std::abs(s - percent) < std::abs(best - percent)) best = s;
    m_scale = best;
}

int CDPI::Scale(int value) const { return MulDiv(value, m_scale, 100); }

RECT CDPI::Scale(RECT rc) const { return RECT{Scale(rc.left), Scale(rc.top), Scale(rc.right), Scale(rc.bottom)}; }

SIZE CDPI::Scale(SIZE sz) const { return SIZE{Scale(sz.cx), Scale(sz.cy)}; }

int CDPI::ScaleBack(int value) const { return MulDiv(value, 100, m_scale); }

RECT CDPI::ScaleBack(RECT rc) const
{
    return RECT{ScaleBack(rc.left), ScaleBack(rc.top), ScaleBack(rc.right), ScaleBack(rc.bottom)};
}

namespace {
int g_mainMonitorDpi = 96;
}

int CDPI::GetMainMonitorDPI() { return g_mainMonitorDpi; }

// Zero or a negative DPI falls back to 96.
void CDPI::SetMainMonitorDPI(int dpi) { g_mainMonitorDpi = dpi > 0 ? dpi : 96; }

}  // namespace DuiLib
