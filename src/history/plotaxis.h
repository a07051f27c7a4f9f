#pragma once

#include "history/registerseries.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace veltrane {

// A strip's value axis: from `lowest` (the bottom row) to `highest` (the top
// row), labelled every `step`.
struct ValueAxis {
    int lowest;
    int highest;
    int step;
    friend bool operator==(const ValueAxis&, const ValueAxis&) = default;
};

// The axis for the values a span holds: about four steps of 1, 2 or 5 times
// a power of ten, widened to whole steps around the values and kept within
// what the series can take. A span with no value gets the series' whole
// range; the Motion bit always shows 0 and 1.
ValueAxis valueAxis(Series series, std::optional<int> lowest, std::optional<int> highest);

// The time axis's labels: the smallest of 1, 2, 5, 10, 15 and 30 seconds,
// 1, 2, 5, 10, 15 and 30 minutes and whole hours that puts at least
// `minPixels` between two labels, at `columnNs` a pixel.
std::int64_t timeStepNs(std::int64_t columnNs, int minPixels);

// A time from the history's start as a clock reads: "0:05", "12:34",
// "1:02:03"; with `milliseconds`, "0:05.250".
QString clockText(std::int64_t ns, bool milliseconds = false);

} // namespace veltrane
