/*
 * Reduces timed records to one set of extremes per pixel column and turns those into the strokes a
 * strip draws. rebuild() fills the span from a history and add() extends it record by record; both
 * use the same column update, and a later column shifts the span by re-aiming the ring's origin
 * instead of copying. range() caches the extremes of every series until a change clears the flag.
 * strokes() only reads the columns, so it can be repeated for any part of the width.
 */
#include "history/plotcolumns.h"

#include <algorithm>

namespace veltrane {

namespace {

// Plain division would put times just before zero into column 0; -1 over 10 must give -1.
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
    : columnNs_(std::max<std::int64_t>(1, columnNs)), width_(std::max(1, width)),
      ring_(std::size_t(width_)) {
    moveTo(width_ - 1);
}

// Only re-aims the ring and leaves its columns as they are, so those that come into sight must be
// emptied beforehand. With width 5 and last column 7, the left-most column 3 sits at place 3 and
// pixel 2 wraps to place 0.
void PlotColumns::moveTo(std::int64_t lastColumn) {
    rangesKnown_ = false;
    last_ = lastColumn;
    origin_ = int(mod(last_ - width_ + 1, width_));
}

std::int64_t PlotColumns::columnOf(std::int64_t timeNs) const {
    return floorDiv(timeNs, columnNs_);
}

PlotColumns::Column& PlotColumns::slot(std::int64_t absolute) {
    return ring_[std::size_t(mod(absolute, width_))];
}

std::int64_t PlotColumns::followingColumn(const RecordHistory& history) const {
    if (history.empty())
        return width_ - 1;
    return std::max<std::int64_t>(width_ - 1, columnOf(history.timeAt(history.size() - 1)));
}

void PlotColumns::rebuild(const RecordHistory& history, std::int64_t lastColumn) {
    std::fill(ring_.begin(), ring_.end(), Column{});
    moveTo(std::max<std::int64_t>(width_ - 1, lastColumn));
    const std::int64_t end = endNs();
    // Records before the end never lie past the right-most column, so add() cannot move the span
    // in this loop.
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
        // A jump wider than the span clears each slot once: from 9 to 30 with width 5, columns 26
        // to 30.
        for (std::int64_t k = at - fresh + 1; k <= at; ++k)
            slot(k) = Column{};
        moveTo(at);
        change = Change::Moved;
    } else if (at <= last_ - width_) {
        // Left of the span: its ring slot belongs to a column still shown, so nothing may be
        // written.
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
    // No extreme moved when the change is None, so the cached ranges still hold.
    if (change != Change::None)
        rangesKnown_ = false;
    return change;
}

std::optional<PlotColumns::Range> PlotColumns::range(Series series) const {
    if (!rangesKnown_) {
        // All series in one pass: a paint asks for each strip's axis.
        ranges_.fill(std::nullopt);
        for (int x = 0; x < width_; ++x) {
            const Column& c = column(x);
            if (c.count == 0)
                continue;
            for (std::size_t k = 0; k < ranges_.size(); ++k) {
                const Values& v = c.values[k];
                std::optional<Range>& r = ranges_[k];
                if (!r)
                    r = Range{v.lowest, v.highest};
                r->lowest = std::min(r->lowest, v.lowest);
                r->highest = std::max(r->highest, v.highest);
            }
        }
        rangesKnown_ = true;
    }
    return ranges_[std::size_t(series)];
}

std::vector<Stroke> strokes(const PlotColumns& columns, Series series) {
    return strokes(columns, series, 0, columns.width() - 1);
}

std::vector<Stroke> strokes(const PlotColumns& columns, Series series, int fromX, int toX) {
    fromX = std::max(fromX, 0);
    toX = std::min(toX, columns.width() - 1);
    std::vector<Stroke> out;
    if (fromX > toX)
        return out;
    // Strokes that reach into the columns asked for start at the last column
    // before them that holds records, and whether the last of them is marked
    // depends on the next such column after them.
    int x = fromX - 1;
    while (x >= 0 && columns.count(x) == 0)
        --x;
    const int start = std::max(x, 0);
    // The column before, when it holds records.
    int before = -1;
    bool beforeJoined = false; // the column before is joined to its own before
    const auto keep = [&] {
        const Stroke& s = out.back();
        // Drops a stroke that lies wholly outside the columns asked for, the lead-in column's
        // included.
        if (s.x2 < fromX || s.x1 > toX)
            out.pop_back();
    };
    for (x = start; x < columns.width(); ++x) {
        if (columns.count(x) == 0)
            continue;
        const PlotColumns::Values& v = columns.values(series, x);
        // The pause runs from the last record of one column to the first of the next that has any;
        // exactly one second still joins.
        const bool joined =
            before >= 0 && columns.firstNs(x) - columns.lastNs(before) <= kJoinGapNs;
        // Isolation is known only now that the following column is found; the test on x1 skips a
        // column whose stroke was dropped.
        if (before >= 0 && !joined && !beforeJoined && !out.empty() && out.back().x1 == before)
            out.back().mark = true; // the column before stands alone
        if (x > toX) {
            // A line from the last column asked for reaches into them.
            if (joined && before != x - 1)
                out.push_back(Stroke{before, columns.values(series, before).last, x, v.first});
            break;
        }
        int lowest = v.lowest;
        int highest = v.highest;
        if (joined) {
            const int from = columns.values(series, before).last;
            if (before == x - 1) {
                // The stroke stretches to meet its neighbour: a last value of 10 before a column
                // of 14 to 20 draws 10 to 20.
                lowest = std::min(lowest, from);
                highest = std::max(highest, from);
            } else {
                out.push_back(Stroke{before, from, x, v.first});
                keep();
            }
        }
        out.push_back(Stroke{x, lowest, x, highest});
        keep();
        beforeJoined = joined;
        before = x;
    }
    // The loop ran off the end, so the last column with records has no neighbour to its right;
    // after the break its mark was already settled.
    if (x >= columns.width() && before >= 0 && !beforeJoined && !out.empty() &&
        out.back().x1 == before)
        out.back().mark = true;
    return out;
}

} // namespace veltrane
