#include "history/plotcolumns.h"

#include <algorithm>

namespace veltrane {

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t mod(std::int64_t a, std::int64_t b) {
    const std::int64_t r = a % b;
    return r < 0 ? r + b : r;
}

} // namespace

PlotColumns::PlotColumns(std::int64_t columnNs, int width)
    : columnNs_(std::max<std::int64_t>(1, columnNs)), width_(std::max(1, width)), last_(width_ - 1),
      ring_(std::size_t(width_)) {}

std::int64_t PlotColumns::columnOf(std::int64_t timeNs) const {
    return floorDiv(timeNs, columnNs_);
}

PlotColumns::Column& PlotColumns::slot(std::int64_t absolute) {
    return ring_[std::size_t(mod(absolute, width_))];
}

const PlotColumns::Column& PlotColumns::column(int x) const {
    return ring_[std::size_t(mod(last_ - width_ + 1 + x, width_))];
}

std::int64_t PlotColumns::followingColumn(const RecordHistory& history) const {
    if (history.empty())
        return width_ - 1;
    return std::max<std::int64_t>(width_ - 1, columnOf(history.timeAt(history.size() - 1)));
}

void PlotColumns::rebuild(const RecordHistory& history, std::int64_t lastColumn) {
    std::fill(ring_.begin(), ring_.end(), Column{});
    last_ = std::max<std::int64_t>(width_ - 1, lastColumn);
    const std::int64_t end = endNs();
    for (std::int64_t i = history.lowerBound(startNs()); i < history.size(); ++i) {
        const std::int64_t t = history.timeAt(i);
        if (t >= end)
            break;
        add(t, history.sampleAt(i));
    }
}

PlotColumns::Change PlotColumns::add(std::int64_t timeNs, const Sample& sample) {
    const std::int64_t at = columnOf(timeNs);
    Change change = Change::None;
    if (at > last_) {
        // The columns that come into sight start empty.
        const std::int64_t fresh = std::min<std::int64_t>(at - last_, width_);
        for (std::int64_t k = at - fresh + 1; k <= at; ++k)
            slot(k) = Column{};
        last_ = at;
        change = Change::Moved;
    } else if (at <= last_ - width_) {
        return Change::None;
    }
    Column& c = slot(at);
    if (c.count == 0) {
        c.firstNs = timeNs;
        for (const SeriesInfo& info : kSeries) {
            const int v = seriesValue(sample, info.series);
            c.values[std::size_t(info.series)] = Values{v, v, v, v};
        }
        if (change == Change::None)
            change = Change::Values;
    } else {
        for (const SeriesInfo& info : kSeries) {
            const int v = seriesValue(sample, info.series);
            Values& values = c.values[std::size_t(info.series)];
            if (v < values.lowest || v > values.highest) {
                values.lowest = std::min(values.lowest, v);
                values.highest = std::max(values.highest, v);
                if (change == Change::None)
                    change = Change::Values;
            }
            values.last = v;
        }
    }
    ++c.count;
    c.lastNs = timeNs;
    return change;
}

std::optional<PlotColumns::Range> PlotColumns::range(Series series) const {
    std::optional<Range> range;
    for (int x = 0; x < width_; ++x) {
        if (count(x) == 0)
            continue;
        const Values& v = values(series, x);
        if (!range)
            range = Range{v.lowest, v.highest};
        range->lowest = std::min(range->lowest, v.lowest);
        range->highest = std::max(range->highest, v.highest);
    }
    return range;
}

std::vector<Stroke> strokes(const PlotColumns& columns, Series series) {
    std::vector<Stroke> out;
    // The column before, when it holds records and is joined to this one.
    int before = -1;
    bool beforeJoined = false; // the column before is joined to its own before
    for (int x = 0; x < columns.width(); ++x) {
        if (columns.count(x) == 0)
            continue;
        const PlotColumns::Values& v = columns.values(series, x);
        const bool joined =
            before >= 0 && columns.firstNs(x) - columns.lastNs(before) <= kJoinGapNs;
        int lowest = v.lowest;
        int highest = v.highest;
        if (joined) {
            const int from = columns.values(series, before).last;
            if (before == x - 1) {
                lowest = std::min(lowest, from);
                highest = std::max(highest, from);
            } else {
                out.push_back(Stroke{before, from, x, v.first});
            }
        } else if (before >= 0 && !beforeJoined) {
            // The column before stands alone.
            out.back().mark = true;
        }
        out.push_back(Stroke{x, lowest, x, highest});
        beforeJoined = joined;
        before = x;
    }
    if (before >= 0 && !beforeJoined)
        out.back().mark = true;
    return out;
}

} // namespace veltrane
