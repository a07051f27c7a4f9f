/*
 * Chooses round label steps for a strip's value and time axes and formats times as clock text. The
 * value axis takes a step of at least a quarter of the span, moves both ends outward to multiples
 * of it, then cuts them back to the series' limits. All of it is integer arithmetic and keeps no
 * state between calls.
 */
#include "history/plotaxis.h"

#include <algorithm>
#include <array>

namespace veltrane {

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

// Division truncates toward zero, so a negative value off the grid needs one step more: -7 with
// step 5 gives -10.
int floorTo(int value, int step) {
    const int q = value / step;
    return (value % step != 0 && value < 0) ? (q - 1) * step : q * step;
}

int ceilTo(int value, int step) {
    const int q = value / step;
    return (value % step != 0 && value > 0) ? (q + 1) * step : q * step;
}

// The smallest step of 1, 2 or 5 times a power of ten that is at least `raw`.
int niceStep(int raw) {
    for (int power = 1;; power *= 10) {
        for (const int m : {1, 2, 5})
            if (m * power >= raw)
                return m * power;
    }
}

} // namespace

ValueAxis valueAxis(Series series, std::optional<int> lowest, std::optional<int> highest) {
    const SeriesInfo& info = seriesInfo(series);
    if (series == Series::Motion)
        return ValueAxis{0, 1, 1};
    const int a = lowest && highest ? *lowest : info.lowest;
    const int b = lowest && highest ? *highest : info.highest;
    const int low = std::clamp(std::min(a, b), info.lowest, info.highest);
    const int high = std::clamp(std::max(a, b), info.lowest, info.highest);
    // The quarter is rounded up: 12 to 87 gives 19, so step 20 and an axis from 0 to 100 where the
    // limits allow.
    const int step = niceStep(std::max(1, (high - low + 3) / 4));
    int bottom = floorTo(low, step);
    int top = ceilTo(high, step);
    // Equal values on the grid would leave an axis of no height; 40 alone becomes 39 to 41.
    if (bottom == top) {
        bottom -= step;
        top += step;
    }
    // An end cut here need not be a multiple of the step.
    bottom = std::max(bottom, info.lowest);
    top = std::min(top, info.highest);
    return ValueAxis{bottom, top, step};
}

std::int64_t timeStepNs(std::int64_t columnNs, int minPixels) {
    static constexpr std::array<std::int64_t, 12> kSteps{
        1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800,
    };
    const std::int64_t needed = std::max<std::int64_t>(1, columnNs) * std::max(1, minPixels);
    for (const std::int64_t seconds : kSteps)
        if (seconds * kSecond >= needed)
            return seconds * kSecond;
    const std::int64_t hour = 3600 * kSecond;
    return (needed + hour - 1) / hour * hour;
}

QString clockText(std::int64_t ns, bool milliseconds) {
    const bool negative = ns < 0;
    if (negative)
        ns = -ns;
    // Fractions of a millisecond are dropped, not rounded.
    const std::int64_t totalMs = ns / 1'000'000;
    const std::int64_t totalSeconds = totalMs / 1000;
    const std::int64_t hours = totalSeconds / 3600;
    const int minutes = int(totalSeconds / 60 % 60);
    const int seconds = int(totalSeconds % 60);
    QString text = negative ? QStringLiteral("-") : QString();
    if (hours > 0)
        text += QStringLiteral("%1:%2:").arg(hours).arg(minutes, 2, 10, QLatin1Char('0'));
    else
        text += QStringLiteral("%1:").arg(minutes);
    text += QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
    if (milliseconds)
        text += QStringLiteral(".%1").arg(int(totalMs % 1000), 3, 10, QLatin1Char('0'));
    return text;
}

} // namespace veltrane
