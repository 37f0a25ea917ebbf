/*
 * Turns the share done and the elapsed seconds into an hh:mm:ss time left, smoothing its estimate
 * of the whole duration from one call to the next.
 */
#include "ui/mainframe/road/remaining_time.h"

#include <cmath>
#include <cwchar>

namespace {
constexpr long long kMaxShownSeconds = 356399;  // 99:59:59
}

std::wstring RemainingTimeEstimate::Format(float percent, float total, std::int64_t start, std::int64_t now)
{
    if (start == 0 || percent <= 1 || percent > total) return L"00:00:00";
    const double elapsed = static_cast<double>(now - start);
    const double done = static_cast<double>(percent) / total;
    if (!m_started) {
        m_estimate = elapsed / done;
        m_started = true;
    }
    // On the first call both terms are equal, so 30 s elapsed at half done gives an estimate of 60
    // s and 30 s left.
    m_estimate = (elapsed / done + m_estimate) * 0.5;
    const double remaining = (1 - done) * m_estimate;
    const long long seconds = static_cast<long long>(remaining);
    // Minutes and seconds still come from the full remaining time; past the cap only the hours
    // stop at 99.
    const int hours = seconds > kMaxShownSeconds ? 99 : static_cast<int>(seconds / 3600);
    const int minutes = static_cast<int>(std::fmod(remaining / 60, 60));
    const int rest = static_cast<int>(std::fmod(remaining, 60));
    wchar_t text[16] = {};
    std::swprintf(text, std::size(text), L"%02d:%02d:%02d", hours, minutes, rest);
    return text;
}
