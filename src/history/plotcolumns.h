#pragma once

#include "history/recordhistory.h"
#include "history/registerseries.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace veltrane {

// A time span drawn over `width` pixel columns: each column stands for
// `columnNs` of time, and what falls in it is kept as one pair per series,
// the lowest and the highest value, with the first and the last in time.
// However many records the span holds, a strip draws from `width` pairs.
//
// Columns are placed on whole multiples of `columnNs` from the history's
// start (column k holds [k * columnNs, (k + 1) * columnNs)), so a record
// always falls into the same column and the picture only moves when the
// newest record starts a new one: with 10 minutes over 800 pixels, every
// 0.75 s.
class PlotColumns {
public:
    struct Values {
        int lowest = 0;
        int highest = 0;
        int first = 0;
        int last = 0;
    };

    // `columnNs` and `width` at least 1.
    PlotColumns(std::int64_t columnNs, int width);

    std::int64_t columnNs() const { return columnNs_; }
    int width() const { return width_; }

    // The column that holds `timeNs` (the floor of timeNs / columnNs).
    std::int64_t columnOf(std::int64_t timeNs) const;
    // The right-most column shown; the left-most is lastColumn() - width + 1.
    std::int64_t lastColumn() const { return last_; }
    // Where the shown span starts and ends.
    std::int64_t startNs() const { return (last_ - width_ + 1) * columnNs_; }
    std::int64_t endNs() const { return (last_ + 1) * columnNs_; }
    // The column of pixel x (0 the left-most) starts at:
    std::int64_t columnStartNs(int x) const { return startNs() + x * columnNs_; }

    // Empties every column, shows the columns up to `lastColumn` (at least
    // width - 1, so that the span never starts before the history does) and
    // fills them from the history.
    void rebuild(const RecordHistory& history, std::int64_t lastColumn);
    // The right-most column that keeps the newest record in sight, or the
    // first span when there is none.
    std::int64_t followingColumn(const RecordHistory& history) const;

    // What adding a record changed in the picture.
    enum class Change {
        None,   // no pair changed (a value inside the column's range, or out of the span)
        Values, // a column's lowest or highest value, or a column got its first record
        Moved,  // the record started a new column: the span moved left
    };
    // A record not older than those added before. One in a later column than
    // the right-most moves the span so that it shows in the right-most.
    Change add(std::int64_t timeNs, const Sample& sample);

    // Column x, 0 (left) to width() - 1.
    int count(int x) const { return column(x).count; }
    std::int64_t firstNs(int x) const { return column(x).firstNs; }
    std::int64_t lastNs(int x) const { return column(x).lastNs; }
    const Values& values(Series series, int x) const {
        return column(x).values[static_cast<std::size_t>(series)];
    }

    // The lowest and highest value of a series in the whole span; nothing
    // when the span holds no record.
    struct Range {
        int lowest;
        int highest;
    };
    std::optional<Range> range(Series series) const;

private:
    struct Column {
        int count = 0;
        std::int64_t firstNs = 0;
        std::int64_t lastNs = 0;
        std::array<Values, kSeriesCount> values{};
    };
    // Columns sit in a ring: absolute column k at k mod width.
    Column& slot(std::int64_t absolute);
    // Pixel column x sits `origin_` places on in the ring: no division on
    // the way, since a paint reads every column of every strip.
    const Column& column(int x) const {
        const int at = origin_ + x;
        return ring_[std::size_t(at < width_ ? at : at - width_)];
    }
    void moveTo(std::int64_t lastColumn);

    std::int64_t columnNs_;
    int width_;
    std::int64_t last_ = 0;
    int origin_ = 0; // where the left-most column sits in the ring
    std::vector<Column> ring_;
    // range() of every series, until a record or a move changes one.
    mutable std::array<std::optional<Range>, kSeriesCount> ranges_{};
    mutable bool rangesKnown_ = false;
};

// Two neighbouring records are drawn joined when no more than this lies
// between them; a longer pause (the scan stopped, single scans by hand) shows
// as a gap, not as a line across it.
inline constexpr std::int64_t kJoinGapNs = 1'000'000'000;

// What a strip draws for one series: for each column that holds records a
// vertical stroke from its lowest to its highest value, reaching to the last
// value of the column before when the two are joined, so that a dense trace
// is one stroke a column; a line from a column's last value to the next
// column's first where records lie more than a column apart but are joined;
// and a mark for a column joined to neither side. Columns and values, not
// pixels: the widget scales them.
struct Stroke {
    int x1;
    int value1;
    int x2;
    int value2;
    bool mark = false;
    friend bool operator==(const Stroke&, const Stroke&) = default;
};
std::vector<Stroke> strokes(const PlotColumns& columns, Series series);
// The same strokes, only those that reach into columns fromX to toX: what a
// paint of those columns draws.
std::vector<Stroke> strokes(const PlotColumns& columns, Series series, int fromX, int toX);

} // namespace veltrane
