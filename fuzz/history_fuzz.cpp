// The plots' history and pixel columns: records with any values and gaps into
// a bounded history and into the columns of a span, as the chart adds them.
// The history keeps the newest `capacity` records, oldest first, with times
// that never decrease, and finds them by time as a plain search does; the
// columns hold, for every series, the lowest, highest, first and last value
// of the records each column's time covers, and the same whether the records
// came one by one or were laid out afresh from the history; a strip draws at
// most two strokes a column, inside the strip, with values the series can
// take and on an axis that holds them, and a paint of some of its columns
// draws what the whole strip draws there.
//
// Input: the history's capacity, the columns' width and time (in ms), the
// first record's time, then records: a gap to the one before (in units of
// 10 ms, so that pauses of over a second, which a strip shows as gaps, come
// as often as runs), and its ten bytes of register values.
#include "fuzz/fuzzcheck.h"
#include "history/plotaxis.h"
#include "history/plotcolumns.h"
#include "history/recordhistory.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

using namespace veltrane;

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kReach = 50 * kMs;

struct Kept {
    std::int64_t t;
    Sample s;
};

void checkHistory(const RecordHistory& history, const std::deque<Kept>& model,
                  const std::vector<std::int64_t>& probes) {
    FUZZ_CHECK(history.size() == std::int64_t(model.size()), "history holds %lld, expected %zu",
               static_cast<long long>(history.size()), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        FUZZ_CHECK(history.timeAt(std::int64_t(i)) == model[i].t,
                   "record %zu at %lld, expected %lld", i,
                   static_cast<long long>(history.timeAt(std::int64_t(i))),
                   static_cast<long long>(model[i].t));
        FUZZ_CHECK(history.sampleAt(std::int64_t(i)) == model[i].s, "record %zu changed", i);
    }
    for (const std::int64_t at : probes) {
        std::int64_t first = 0;
        while (first < std::int64_t(model.size()) && model[std::size_t(first)].t < at)
            ++first;
        FUZZ_CHECK(history.lowerBound(at) == first, "lowerBound(%lld) is %lld, expected %lld",
                   static_cast<long long>(at), static_cast<long long>(history.lowerBound(at)),
                   static_cast<long long>(first));
        // The nearest in [at - reach, at + reach): the earlier of two as near.
        std::optional<std::int64_t> best;
        for (std::size_t i = 0; i < model.size(); ++i) {
            if (model[i].t < at - kReach || model[i].t >= at + kReach)
                continue;
            const auto distance = [&](std::size_t k) { return std::abs(model[k].t - at); };
            if (!best || distance(i) < distance(std::size_t(*best)))
                best = std::int64_t(i);
        }
        const std::optional<std::int64_t> found = history.nearest(at - kReach, at + kReach, at);
        const bool same = found.has_value() == best.has_value() &&
                          (!found || model[std::size_t(*found)].t == model[std::size_t(*best)].t);
        FUZZ_CHECK(same, "nearest to %lld is %lld, expected %lld", static_cast<long long>(at),
                   static_cast<long long>(found.value_or(-1)),
                   static_cast<long long>(best.value_or(-1)));
    }
}

// Every column against the kept records its time covers; only for a span
// whose records the history still holds.
void checkColumns(const PlotColumns& columns, const std::deque<Kept>& model) {
    for (int x = 0; x < columns.width(); ++x) {
        const std::int64_t from = columns.columnStartNs(x);
        const std::int64_t to = from + columns.columnNs();
        int count = 0;
        for (const Kept& k : model) {
            if (k.t < from || k.t >= to)
                continue;
            for (const SeriesInfo& info : kSeries) {
                const PlotColumns::Values& v = columns.values(info.series, x);
                const int value = seriesValue(k.s, info.series);
                FUZZ_CHECK(v.lowest <= value && value <= v.highest,
                           "column %d of %.*s holds %d outside %d to %d", x, int(info.name.size()),
                           info.name.data(), value, v.lowest, v.highest);
                if (count == 0)
                    FUZZ_CHECK(v.first == value, "column %d starts at %d, expected %d", x, v.first,
                               value);
            }
            ++count;
        }
        FUZZ_CHECK(columns.count(x) == count, "column %d counts %d, expected %d", x,
                   columns.count(x), count);
    }
}

void checkStrokes(const PlotColumns& columns) {
    for (const SeriesInfo& info : kSeries) {
        const std::vector<Stroke> drawn = strokes(columns, info.series);
        FUZZ_CHECK(drawn.size() <= std::size_t(2 * columns.width()), "%zu strokes over %d columns",
                   drawn.size(), columns.width());
        const std::optional<PlotColumns::Range> range = columns.range(info.series);
        const ValueAxis axis =
            valueAxis(info.series, range ? std::optional(range->lowest) : std::nullopt,
                      range ? std::optional(range->highest) : std::nullopt);
        FUZZ_CHECK(axis.lowest < axis.highest && axis.step > 0, "an axis from %d to %d by %d",
                   axis.lowest, axis.highest, axis.step);
        FUZZ_CHECK(info.lowest <= axis.lowest && axis.highest <= info.highest,
                   "the axis %d to %d leaves what the series takes", axis.lowest, axis.highest);
        for (const Stroke& s : drawn) {
            FUZZ_CHECK(0 <= s.x1 && s.x1 <= s.x2 && s.x2 < columns.width(),
                       "a stroke from %d to %d", s.x1, s.x2);
            for (const int v : {s.value1, s.value2})
                FUZZ_CHECK(axis.lowest <= v && v <= axis.highest, "a stroke at %d off its axis", v);
        }
        // A paint of some columns draws what the whole strip draws there.
        for (int from = -1; from <= columns.width(); from += 3)
            for (int to = from; to <= columns.width(); to += 5) {
                std::vector<Stroke> expected;
                for (const Stroke& s : drawn)
                    if (s.x2 >= from && s.x1 <= to)
                        expected.push_back(s);
                FUZZ_CHECK(strokes(columns, info.series, from, to) == expected,
                           "columns %d to %d of %.*s draw otherwise than the whole strip", from, to,
                           int(info.name.size()), info.name.data());
            }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto capacity = in.ConsumeIntegralInRange<std::int64_t>(1, 300);
    const int width = in.ConsumeIntegralInRange(1, 40);
    const auto columnNs = in.ConsumeIntegralInRange<std::int64_t>(1, 100) * kMs;

    RecordHistory history(capacity);
    PlotColumns live(columnNs, width);
    std::deque<Kept> model;
    std::vector<std::int64_t> probes{-1, 0};
    std::int64_t t = in.ConsumeIntegralInRange<std::int64_t>(0, 1000) * kMs;
    std::uint64_t appended = 0;
    while (in.remaining_bytes() > 0) {
        // Now and then a time that goes back, as a clock that stepped does.
        const auto gap = in.ConsumeIntegralInRange<std::int64_t>(-3, 400) * 10 * kMs;
        Sample s;
        s.motion = in.ConsumeIntegral<std::uint8_t>();
        s.deltaX = in.ConsumeIntegral<std::uint8_t>();
        s.deltaY = in.ConsumeIntegral<std::uint8_t>();
        s.squal = in.ConsumeIntegral<std::uint8_t>();
        s.averagePixel = in.ConsumeIntegral<std::uint8_t>();
        s.maximumPixel = in.ConsumeIntegral<std::uint8_t>();
        s.shutter = in.ConsumeIntegral<std::uint16_t>();
        s.framePeriod = in.ConsumeIntegral<std::uint16_t>();
        t += gap;
        const std::int64_t kept = model.empty() ? t : std::max(t, model.back().t);
        history.append(t, s);
        live.add(kept, s);
        model.push_back({kept, s});
        if (std::int64_t(model.size()) > capacity)
            model.pop_front();
        // Times to look up: at records, between them, and past the newest.
        if (appended % 4 == 0) {
            probes.push_back(t);
            probes.push_back(t + 7 * kMs);
        }
        ++appended;
    }
    FUZZ_CHECK(history.appended() == appended, "%llu appended, expected %llu",
               static_cast<unsigned long long>(history.appended()),
               static_cast<unsigned long long>(appended));
    checkHistory(history, model, probes);

    PlotColumns rebuilt(columnNs, width);
    rebuilt.rebuild(history, rebuilt.followingColumn(history));
    // The history still holds every record of the span: both ways agree.
    if (history.appended() == std::uint64_t(history.size()) ||
        (!model.empty() && model.front().t < rebuilt.startNs())) {
        FUZZ_CHECK(rebuilt.lastColumn() == std::max<std::int64_t>(width - 1, live.lastColumn()),
                   "rebuilt up to column %lld, added up to %lld",
                   static_cast<long long>(rebuilt.lastColumn()),
                   static_cast<long long>(live.lastColumn()));
        checkColumns(rebuilt, model);
        checkColumns(live, model);
        for (const SeriesInfo& info : kSeries)
            FUZZ_CHECK(strokes(rebuilt, info.series) == strokes(live, info.series),
                       "%.*s draws otherwise laid out afresh", int(info.name.size()),
                       info.name.data());
    }
    checkStrokes(live);
    checkStrokes(rebuilt);
    return 0;
}
